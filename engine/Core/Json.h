#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

/// Lists a record's fields once, in the order they are written:
///     struct Profile { std::string id; std::string display_name; ENGINE_RECORD(Profile, id, display_name) };
#define ENGINE_RECORD(Type, ...)                                                                                       \
    template <class Visitor>                                                                                           \
    void VisitFields(Visitor&& visit)                                                                                  \
    {                                                                                                                  \
        ENGINE_RECORD_FOR_EACH(ENGINE_RECORD_VISIT, __VA_ARGS__)                                                       \
    }                                                                                                                  \
    template <class Visitor>                                                                                           \
    void VisitFields(Visitor&& visit) const                                                                            \
    {                                                                                                                  \
        ENGINE_RECORD_FOR_EACH(ENGINE_RECORD_VISIT, __VA_ARGS__)                                                       \
    }                                                                                                                  \
    using RecordType = Type;

#define ENGINE_RECORD_VISIT(field) visit(#field, field);
#define ENGINE_RECORD_EXPAND(...) __VA_ARGS__
#define ENGINE_RECORD_FOR_EACH(macro, ...)                                                                             \
    ENGINE_RECORD_EXPAND(ENGINE_RECORD_PICK(                                                                           \
        __VA_ARGS__, ENGINE_RECORD_24, ENGINE_RECORD_23, ENGINE_RECORD_22, ENGINE_RECORD_21, ENGINE_RECORD_20,         \
        ENGINE_RECORD_19, ENGINE_RECORD_18, ENGINE_RECORD_17, ENGINE_RECORD_16, ENGINE_RECORD_15, ENGINE_RECORD_14,    \
        ENGINE_RECORD_13, ENGINE_RECORD_12, ENGINE_RECORD_11, ENGINE_RECORD_10, ENGINE_RECORD_9, ENGINE_RECORD_8,      \
        ENGINE_RECORD_7, ENGINE_RECORD_6, ENGINE_RECORD_5, ENGINE_RECORD_4, ENGINE_RECORD_3, ENGINE_RECORD_2,          \
        ENGINE_RECORD_1)(macro, __VA_ARGS__))
#define ENGINE_RECORD_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20,  \
                           _21, _22, _23, _24, NAME, ...)                                                              \
    NAME
#define ENGINE_RECORD_1(m, a) m(a)
#define ENGINE_RECORD_2(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_1(m, __VA_ARGS__))
#define ENGINE_RECORD_3(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_2(m, __VA_ARGS__))
#define ENGINE_RECORD_4(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_3(m, __VA_ARGS__))
#define ENGINE_RECORD_5(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_4(m, __VA_ARGS__))
#define ENGINE_RECORD_6(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_5(m, __VA_ARGS__))
#define ENGINE_RECORD_7(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_6(m, __VA_ARGS__))
#define ENGINE_RECORD_8(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_7(m, __VA_ARGS__))
#define ENGINE_RECORD_9(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_8(m, __VA_ARGS__))
#define ENGINE_RECORD_10(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_9(m, __VA_ARGS__))
#define ENGINE_RECORD_11(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_10(m, __VA_ARGS__))
#define ENGINE_RECORD_12(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_11(m, __VA_ARGS__))
#define ENGINE_RECORD_13(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_12(m, __VA_ARGS__))
#define ENGINE_RECORD_14(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_13(m, __VA_ARGS__))
#define ENGINE_RECORD_15(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_14(m, __VA_ARGS__))
#define ENGINE_RECORD_16(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_15(m, __VA_ARGS__))
#define ENGINE_RECORD_17(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_16(m, __VA_ARGS__))
#define ENGINE_RECORD_18(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_17(m, __VA_ARGS__))
#define ENGINE_RECORD_19(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_18(m, __VA_ARGS__))
#define ENGINE_RECORD_20(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_19(m, __VA_ARGS__))
#define ENGINE_RECORD_21(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_20(m, __VA_ARGS__))
#define ENGINE_RECORD_22(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_21(m, __VA_ARGS__))
#define ENGINE_RECORD_23(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_22(m, __VA_ARGS__))
#define ENGINE_RECORD_24(m, a, ...) m(a) ENGINE_RECORD_EXPAND(ENGINE_RECORD_23(m, __VA_ARGS__))

namespace engine::json {

/// Text that is not JSON, or JSON that does not fit the record it is read into.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Nesting deeper than this is refused when reading.
inline constexpr int MaxDepth = 64;

/// One node of a parsed document; it keeps the document alive. `null` and a missing key read as absent.
class Value {
public:
    enum class Type { Absent, Null, Bool, Number, String, Array, Object };

    Value();
    static Value Parse(std::string_view text); // throws ReadError

    Type Kind() const;
    bool IsAbsent() const { return Kind() == Type::Absent || Kind() == Type::Null; }
    bool AsBool() const;
    double AsDouble() const;
    /// Integers out of range read as the nearest one in range; a fraction is cut off; NaN reads as 0.
    std::int64_t AsInt() const;
    std::uint64_t AsUInt() const;
    std::string AsString() const;
    std::size_t Size() const;
    Value operator[](std::size_t index) const;
    /// The member, or an absent value.
    Value Find(std::string_view key) const;
    std::vector<std::string> Keys() const;
    /// The node's compact text.
    std::string Dump() const;

private:
    struct Document;
    Value(std::shared_ptr<const Document> document, const void* node);
    std::shared_ptr<const Document> _document;
    const void* _node = nullptr;
};

/// Writes compact JSON. Strings are UTF-8; invalid sequences become U+FFFD instead of failing.
class Writer {
public:
    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    void Key(std::string_view key);
    void String(std::string_view text);
    void Int(std::int64_t number);
    void UInt(std::uint64_t number);
    /// Written with a full stop and the fewest digits that read back the same; a non-finite number as null.
    void Double(double number);
    void Float(float number);
    void Bool(bool value);
    void Null();
    void Raw(std::string_view json);
    std::string Take() { return std::move(_out); }

private:
    void Separate();
    std::string _out;
    std::vector<bool> _firstInScope;
    bool _afterKey = false;
};

/// The text of a JSON string literal's inside: quotes, backslashes and control characters escaped.
std::string Escape(std::string_view text);

template <class T>
concept Record = requires(T& record) { typename T::RecordType; };

template <class T>
void WriteValue(Writer& out, const T& value);
template <class T>
void ReadValue(const Value& in, T& value, std::string_view field);

namespace detail {
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T>
struct IsStringMap<std::map<std::string, T>> : std::true_type {};
[[noreturn]] void Mismatch(std::string_view field, std::string_view expected);

/// The number as a `T`, the nearest value in range when it does not fit, rather than wrapped around.
template <class T>
T ReadInteger(const Value& in)
{
    using Limits = std::numeric_limits<T>;
    if constexpr (std::is_signed_v<T>) {
        const auto number = std::clamp<std::int64_t>(in.AsInt(), Limits::min(), Limits::max());
        return static_cast<T>(number);
    } else {
        const auto number = std::min<std::uint64_t>(in.AsUInt(), Limits::max());
        return static_cast<T>(number);
    }
}
} // namespace detail

template <class T>
void WriteValue(Writer& out, const T& value)
{
    if constexpr (std::is_same_v<T, bool>) {
        out.Bool(value);
    } else if constexpr (std::is_same_v<T, std::string>) {
        out.String(value);
    } else if constexpr (std::is_same_v<T, float>) {
        out.Float(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        out.Double(static_cast<double>(value));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        out.Int(value);
    } else if constexpr (std::is_integral_v<T>) {
        out.UInt(value);
    } else if constexpr (std::is_enum_v<T>) {
        out.Int(static_cast<std::int64_t>(value));
    } else if constexpr (std::is_same_v<T, Value>) {
        if (value.IsAbsent())
            out.Null();
        else
            out.Raw(value.Dump());
    } else if constexpr (detail::IsOptional<T>::value) {
        if (value)
            WriteValue(out, *value);
        else
            out.Null();
    } else if constexpr (detail::IsVector<T>::value) {
        out.BeginArray();
        for (const auto& item : value)
            WriteValue(out, item);
        out.EndArray();
    } else if constexpr (detail::IsStringMap<T>::value) {
        out.BeginObject();
        for (const auto& [key, item] : value) {
            out.Key(key);
            WriteValue(out, item);
        }
        out.EndObject();
    } else {
        static_assert(Record<T>, "a JSON field must be a scalar, string, vector, optional, map or record");
        out.BeginObject();
        value.VisitFields([&out](std::string_view key, const auto& field) {
            out.Key(key);
            WriteValue(out, field);
        });
        out.EndObject();
    }
}

template <class T>
void ReadValue(const Value& in, T& value, std::string_view field)
{
    using Kind = Value::Type;
    if (in.IsAbsent())
        return; // leaves the field empty
    if constexpr (std::is_same_v<T, bool>) {
        if (in.Kind() != Kind::Bool)
            detail::Mismatch(field, "a boolean");
        value = in.AsBool();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (in.Kind() != Kind::String)
            detail::Mismatch(field, "a string");
        value = in.AsString();
    } else if constexpr (std::is_floating_point_v<T>) {
        if (in.Kind() != Kind::Number)
            detail::Mismatch(field, "a number");
        value = static_cast<T>(in.AsDouble());
    } else if constexpr (std::is_integral_v<T>) {
        if (in.Kind() != Kind::Number)
            detail::Mismatch(field, "a number");
        value = detail::ReadInteger<T>(in);
    } else if constexpr (std::is_enum_v<T>) {
        if (in.Kind() != Kind::Number)
            detail::Mismatch(field, "a number");
        value = static_cast<T>(in.AsInt());
    } else if constexpr (std::is_same_v<T, Value>) {
        value = in;
    } else if constexpr (detail::IsOptional<T>::value) {
        value.emplace();
        ReadValue(in, *value, field);
    } else if constexpr (detail::IsVector<T>::value) {
        if (in.Kind() != Kind::Array)
            detail::Mismatch(field, "an array");
        value.clear();
        value.resize(in.Size());
        for (std::size_t i = 0; i < value.size(); ++i)
            ReadValue(in[i], value[i], field);
    } else if constexpr (detail::IsStringMap<T>::value) {
        if (in.Kind() != Kind::Object)
            detail::Mismatch(field, "an object");
        value.clear();
        for (const auto& key : in.Keys())
            ReadValue(in.Find(key), value[key], key);
    } else {
        static_assert(Record<T>, "a JSON field must be a scalar, string, vector, optional, map or record");
        if (in.Kind() != Kind::Object)
            detail::Mismatch(field, "an object");
        value.VisitFields([&in](std::string_view key, auto& member) { ReadValue(in.Find(key), member, key); });
    }
}

/// The record as compact JSON, fields in declaration order.
template <class T>
std::string Write(const T& record)
{
    Writer out;
    WriteValue(out, record);
    return out.Take();
}

/// Compact JSON, as `Write` makes it, laid out for people: a member or element a line, two spaces a level, and
/// a space after each colon. Empty objects and arrays stay "{}" and "[]"; strings are left as they are.
std::string Indent(std::string_view compact);

/// The record as indented JSON, fields in declaration order.
template <class T>
std::string WriteIndented(const T& record)
{
    return Indent(Write(record));
}

/// A record read from JSON text; none for an empty or blank text. Keys the record does not declare are
/// ignored; a missing key or `null` leaves its field empty. Throws `ReadError` for text that does not fit.
template <class T>
std::optional<T> Read(std::string_view text)
{
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return std::nullopt;
    const Value root = Value::Parse(text);
    if (root.Kind() == Value::Type::Null)
        return std::nullopt;
    T record{};
    ReadValue(root, record, "(root)");
    return record;
}

/// Reads a top-level array as the `items` of a wrapper record.
template <class Wrapper>
std::optional<Wrapper> ReadWrappedArray(std::string_view text)
{
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos)
        return std::nullopt;
    return Read<Wrapper>("{\"items\":" + std::string(text) + "}");
}

} // namespace engine::json
