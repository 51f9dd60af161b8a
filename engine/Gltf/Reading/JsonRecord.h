#pragma once

#include "Gltf/DocumentReader.h"
#include "Gltf/GltfImporter.h"

#include <fmt/format.h>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace engine::gltf {

[[noreturn]] inline void Fail(std::string_view where, std::string_view what)
{
    throw ImportError(fmt::format("{}: {}", where, what));
}

/// Parses a file's JSON object, with its depth limited. With `onlyKey` given, the other members of the top object
/// are skipped as they are read, for a reader that wants one member of a large file. Throws `ImportError`.
template <class Json>
Json ParseJson(std::string_view text, std::string_view onlyKey = {})
{
    // The parser keeps its own stack, but everything after it walks the tree recursively: limit the depth first.
    const typename Json::parser_callback_t filter = [onlyKey](int depth, typename Json::parse_event_t event,
                                                              Json& parsed) {
        using Event = typename Json::parse_event_t;
        if ((event == Event::object_start || event == Event::array_start) && depth >= MaxJsonDepth)
            throw ImportError(fmt::format("the JSON is nested deeper than {} levels", MaxJsonDepth));
        if (event == Event::key && depth == 1 && !onlyKey.empty())
            return parsed.template get_ref<const std::string&>() == onlyKey;
        return true;
    };
    try {
        Json root = Json::parse(text, filter);
        if (!root.is_object())
            throw ImportError("the JSON is not an object");
        return root;
    } catch (const typename Json::exception& error) {
        throw ImportError(fmt::format("the JSON is not valid: {}", error.what()));
    }
}

/// Reads the fields of one JSON object of a file, naming the record in every complaint (`ImportError`). A member
/// that is null reads as absent.
template <class Json>
class BasicRecord {
public:
    BasicRecord(const Json& value, std::string where)
        : _value(value)
        , _where(std::move(where))
    {
        if (!_value.is_object())
            Fail(_where, "is not an object");
    }

    const std::string& Where() const { return _where; }
    const Json& Value() const { return _value; }
    bool Has(const char* key) const { return Find(key) != nullptr; }

    const Json* Find(const char* key) const
    {
        const auto found = _value.find(key);
        return found == _value.end() || found->is_null() ? nullptr : &*found;
    }

    int Int(const char* key, int fallback) const
    {
        const Json* found = Find(key);
        if (!found)
            return fallback;
        if (!found->is_number_integer() || *found < std::numeric_limits<int>::min()
            || *found > std::numeric_limits<int>::max())
            Fail(_where, fmt::format("\"{}\" is not an integer", key));
        return found->template get<int>();
    }

    std::size_t Size(const char* key, std::size_t fallback) const
    {
        const int value = Int(key, static_cast<int>(fallback));
        if (value < 0)
            Fail(_where, fmt::format("\"{}\" is negative", key));
        return static_cast<std::size_t>(value);
    }

    float Float(const char* key, float fallback) const
    {
        const Json* found = Find(key);
        if (!found)
            return fallback;
        if (!found->is_number())
            Fail(_where, fmt::format("\"{}\" is not a number", key));
        return Finite(found->template get<double>(), key);
    }

    bool Bool(const char* key, bool fallback) const
    {
        const Json* found = Find(key);
        if (!found)
            return fallback;
        if (!found->is_boolean())
            Fail(_where, fmt::format("\"{}\" is not true or false", key));
        return found->template get<bool>();
    }

    std::string String(const char* key) const
    {
        const Json* found = Find(key);
        if (!found)
            return {};
        if (!found->is_string())
            Fail(_where, fmt::format("\"{}\" is not a string", key));
        return found->template get<std::string>();
    }

    std::vector<float> Floats(const char* key) const
    {
        std::vector<float> out;
        for (const Json& item : Array(key)) {
            if (!item.is_number())
                Fail(_where, fmt::format("\"{}\" holds something other than numbers", key));
            out.push_back(Finite(item.template get<double>(), key));
        }
        return out;
    }

    std::vector<int> Ints(const char* key) const
    {
        std::vector<int> out;
        for (const Json& item : Array(key)) {
            if (!item.is_number_integer() || item < 0 || item > std::numeric_limits<int>::max())
                Fail(_where, fmt::format("\"{}\" holds something other than indices", key));
            out.push_back(item.template get<int>());
        }
        return out;
    }

    /// The array under the key; an empty one when it is absent.
    const Json& Array(const char* key) const
    {
        static const Json empty = Json::array();
        const Json* found = Find(key);
        if (!found)
            return empty;
        if (!found->is_array())
            Fail(_where, fmt::format("\"{}\" is not an array", key));
        return *found;
    }

    /// The object under the key, or null when it is absent.
    const Json* Object(const char* key) const
    {
        const Json* found = Find(key);
        if (found && !found->is_object())
            Fail(_where, fmt::format("\"{}\" is not an object", key));
        return found;
    }

    /// The record of an extension, or null.
    const Json* Extension(const char* name) const
    {
        const Json* extensions = Object("extensions");
        if (!extensions)
            return nullptr;
        return BasicRecord(*extensions, _where).Object(name);
    }

private:
    float Finite(double value, const char* key) const
    {
        if (!std::isfinite(value) || std::abs(value) > std::numeric_limits<float>::max())
            Fail(_where, fmt::format("\"{}\" is not a finite number", key));
        return static_cast<float>(value);
    }

    const Json& _value;
    std::string _where;
};

using Record = BasicRecord<nlohmann::json>;

/// Calls `read(record)` for every element of the record's array, each named "singular i".
template <class T, class Json, class Read>
std::vector<T> ReadAll(const BasicRecord<Json>& root, const char* key, std::string_view singular, Read read)
{
    std::vector<T> out;
    const Json& array = root.Array(key);
    out.reserve(array.size());
    for (std::size_t i = 0; i < array.size(); ++i)
        out.push_back(read(BasicRecord<Json>(array[i], fmt::format("{} {}", singular, i))));
    return out;
}

/// An array of exactly N numbers, or the fallback when the key is absent.
template <int N, class Json>
glm::vec<N, float> VectorOf(const BasicRecord<Json>& record, const char* key, glm::vec<N, float> fallback)
{
    if (!record.Has(key))
        return fallback;
    const auto values = record.Floats(key);
    if (values.size() != N)
        Fail(record.Where(), fmt::format("\"{}\" does not hold {} numbers", key, N));
    glm::vec<N, float> out;
    for (int i = 0; i < N; ++i)
        out[i] = values[static_cast<std::size_t>(i)];
    return out;
}

} // namespace engine::gltf
