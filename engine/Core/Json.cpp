/*
 * Reads JSON text into an nlohmann tree and writes compact JSON text straight into a string.
 * Parsing returns a `Value`, a handle that shares ownership of the whole tree and points at one
 * node; lookups return further handles, and a failed lookup returns an absent one instead of
 * throwing. `Dump` joins the two halves by walking a node into a `Writer`, which places the commas
 * itself. Parse failures surface as `ReadError`, whatever the library threw.
 */
#include "Core/Json.h"

#include "Core/Text.h"

#include <array>
#include <cmath>
#include <fmt/format.h>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

namespace engine::json {

namespace {

using Node = nlohmann::json;

const Node& NodeOf(const void* node)
{
    return *static_cast<const Node*>(node);
}

/// Thrown from inside the parser, which has no way of its own to stop at a depth.
struct TooDeep {};

bool RefuseDeepNesting(int enclosingContainers, Node::parse_event_t event, Node& /*parsed*/)
{
    const bool opens = event == Node::parse_event_t::object_start || event == Node::parse_event_t::array_start;
    // The outermost container has zero enclosing ones, so exactly `MaxDepth` levels pass and the
    // next one throws. Returning true keeps the parsed element in the tree.
    if (opens && enclosingContainers >= MaxDepth)
        throw TooDeep{};
    return true;
}

/// The parser's message without its "[json.exception.parse_error.101] " prefix.
std::string ParseErrorText(const nlohmann::json::exception& error)
{
    const std::string_view message = error.what();
    const std::size_t prefixEnd = message.find("] ");
    if (message.starts_with('[') && prefixEnd != std::string_view::npos)
        return std::string(message.substr(prefixEnd + 2));
    return std::string(message);
}

constexpr std::array<std::pair<char, std::string_view>, 5> ShortEscapes{{
    {'\b', "\\b"},
    {'\f', "\\f"},
    {'\n', "\\n"},
    {'\r', "\\r"},
    {'\t', "\\t"},
}};

void AppendEscapedControl(std::string& out, unsigned char byte)
{
    for (const auto& [control, escape] : ShortEscapes) {
        if (static_cast<unsigned char>(control) == byte) {
            out += escape;
            return;
        }
    }
    fmt::format_to(std::back_inserter(out), "\\u{:04x}", byte);
}

void AppendEscaped(std::string& out, std::string_view text)
{
    constexpr unsigned char firstPrintable = 0x20;
    constexpr unsigned char firstNonAscii = 0x80;
    std::size_t position = 0;
    while (position < text.size()) {
        const auto byte = static_cast<unsigned char>(text[position]);
        if (byte >= firstNonAscii) {
            // Copies a valid sequence as it stands and puts U+FFFD in place of an invalid one.
            const std::size_t start = position;
            // The loop relies on `DecodeUtf8` to move `position` past what it read. A U+FFFD that
            // was already in the text takes this branch too and comes out unchanged.
            if (DecodeUtf8(text, position) == ReplacementCharacter)
                AppendUtf8(out, ReplacementCharacter);
            else
                out.append(text.substr(start, position - start));
            continue;
        }
        ++position;
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte < firstPrintable) {
            AppendEscapedControl(out, byte);
        } else {
            out += static_cast<char>(byte);
        }
    }
}

// Recurses once per nesting level, which stays bounded because parsing refuses trees deeper than
// `MaxDepth`.
void WriteNode(Writer& out, const Node& node)
{
    switch (node.type()) {
    case Node::value_t::boolean:
        out.Bool(node.get<bool>());
        return;
    case Node::value_t::number_integer:
        out.Int(node.get<std::int64_t>());
        return;
    case Node::value_t::number_unsigned:
        out.UInt(node.get<std::uint64_t>());
        return;
    case Node::value_t::number_float:
        out.Double(node.get<double>());
        return;
    case Node::value_t::string:
        out.String(node.get_ref<const std::string&>());
        return;
    case Node::value_t::array:
        out.BeginArray();
        for (const auto& item : node)
            WriteNode(out, item);
        out.EndArray();
        return;
    case Node::value_t::object:
        out.BeginObject();
        // The library's default object is a sorted map, so keys come out in sorted order, not in
        // that of the source text.
        for (const auto& [key, item] : node.items()) {
            out.Key(key);
            WriteNode(out, item);
        }
        out.EndObject();
        return;
    default:
        out.Null();
        return;
    }
}

// Converts by clamping, because casting a double outside the integer's range is undefined. For a
// signed 64-bit target 1e300 gives the maximum and -2.7 gives -2; for an unsigned one -5.0 gives
// 0.
template <class Integer>
Integer DoubleToInteger(double number)
{
    using Limits = std::numeric_limits<Integer>;
    // The bounds as doubles: max() rounds up to 2^63 or 2^64, which is already out of range.
    constexpr auto upperBound = static_cast<double>(Limits::max());
    constexpr auto lowerBound = static_cast<double>(Limits::min());
    // Must be handled on its own: NaN fails both comparisons below and would reach the cast.
    if (std::isnan(number))
        return 0;
    if (number >= upperBound)
        return Limits::max();
    if (number <= lowerBound)
        return Limits::min();
    return static_cast<Integer>(number);
}

} // namespace

struct Value::Document {
    Node Root;
};

Value::Value() = default;

// The node must lie inside the given document. Holding the document keeps the node's address valid
// for as long as any handle to the tree exists.
Value::Value(std::shared_ptr<const Document> document, const void* node)
    : _document(std::move(document))
    , _node(node)
{
}

Value Value::Parse(std::string_view text)
{
    // The parser would take a NUL for the end of the text and ignore whatever follows it.
    if (text.find('\0') != std::string_view::npos)
        throw ReadError("JSON text holds a NUL byte");
    auto document = std::make_shared<Document>();
    try {
        // The iterator pair lets the parser work on text that has no terminating NUL. The
        // callback's `TooDeep` is not a library exception, so it needs its own handler.
        document->Root = Node::parse(text.begin(), text.end(), RefuseDeepNesting);
    } catch (const TooDeep&) {
        throw ReadError(fmt::format("JSON nested deeper than {} levels", MaxDepth));
    } catch (const nlohmann::json::exception& error) {
        throw ReadError(ParseErrorText(error));
    }
    // Taken before the pointer is moved from on the next line; the move leaves the document itself
    // where it is.
    const Node* root = &document->Root;
    return Value(std::move(document), root);
}

Value::Type Value::Kind() const
{
    // No node means that nothing was found, which callers can tell from a JSON null that is really
    // there.
    if (_node == nullptr)
        return Type::Absent;
    switch (NodeOf(_node).type()) {
    case Node::value_t::null:
        return Type::Null;
    case Node::value_t::boolean:
        return Type::Bool;
    case Node::value_t::number_integer:
    case Node::value_t::number_unsigned:
    case Node::value_t::number_float:
        return Type::Number;
    case Node::value_t::string:
        return Type::String;
    case Node::value_t::array:
        return Type::Array;
    case Node::value_t::object:
        return Type::Object;
    default:
        return Type::Absent;
    }
}

bool Value::AsBool() const
{
    // Nothing is converted: the number 1 and the string "true" both give false.
    return Kind() == Type::Bool && NodeOf(_node).get<bool>();
}

double Value::AsDouble() const
{
    return Kind() == Type::Number ? NodeOf(_node).get<double>() : 0.0;
}

std::int64_t Value::AsInt() const
{
    if (Kind() != Type::Number)
        return 0;
    const Node& node = NodeOf(_node);
    // Comes first because `is_number_integer` is true for unsigned nodes as well. Values above
    // 2^63 - 1 are clamped to it rather than wrapping to a negative number.
    if (node.is_number_unsigned()) {
        const auto number = node.get<std::uint64_t>();
        constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        return static_cast<std::int64_t>(std::min(number, largest));
    }
    if (node.is_number_integer())
        return node.get<std::int64_t>();
    return DoubleToInteger<std::int64_t>(node.get<double>());
}

std::uint64_t Value::AsUInt() const
{
    if (Kind() != Type::Number)
        return 0;
    const Node& node = NodeOf(_node);
    if (node.is_number_unsigned())
        return node.get<std::uint64_t>();
    // Only signed nodes get here, and a negative one gives 0 instead of wrapping: -3 becomes 0,
    // not 2^64 - 3.
    if (node.is_number_integer())
        return static_cast<std::uint64_t>(std::max<std::int64_t>(node.get<std::int64_t>(), 0));
    return DoubleToInteger<std::uint64_t>(node.get<double>());
}

std::string Value::AsString() const
{
    return Kind() == Type::String ? NodeOf(_node).get<std::string>() : std::string();
}

std::size_t Value::Size() const
{
    const Type kind = Kind();
    return kind == Type::Array || kind == Type::Object ? NodeOf(_node).size() : 0;
}

Value Value::operator[](std::size_t index) const
{
    // A wrong kind and an index past the end both give an absent value, on which further lookups
    // are harmless, so a chain of them needs only one check at its end.
    if (Kind() != Type::Array || index >= NodeOf(_node).size())
        return {};
    return Value(_document, &NodeOf(_node)[index]);
}

Value Value::Find(std::string_view key) const
{
    if (Kind() != Type::Object)
        return {};
    const Node& node = NodeOf(_node);
    const auto found = node.find(key);
    if (found == node.end())
        return {};
    // Points at the element inside the tree, not at a copy; the tree is const once parsed, so the
    // address stays good.
    return Value(_document, &*found);
}

std::vector<std::string> Value::Keys() const
{
    std::vector<std::string> keys;
    if (Kind() != Type::Object)
        return keys;
    for (const auto& [key, item] : NodeOf(_node).items())
        keys.push_back(key);
    return keys;
}

std::string Value::Dump() const
{
    // The text is written anew from the tree, so the source's spacing is lost. An absent value
    // comes out as null, just as a real null does.
    Writer out;
    if (_node == nullptr)
        out.Null();
    else
        WriteNode(out, NodeOf(_node));
    return out.Take();
}

// Runs before each key and value and decides whether a comma is due. In {"a":1,"b":2} the key "a"
// is first in its scope and gets none, the 1 follows a key and only clears that flag, and the key
// "b" gets the comma. Outside any container nothing is written.
void Writer::Separate()
{
    if (_afterKey) {
        _afterKey = false;
        return;
    }
    if (_firstInScope.empty())
        return;
    if (!_firstInScope.back())
        _out += ',';
    _firstInScope.back() = false;
}

void Writer::BeginObject()
{
    Separate();
    _out += '{';
    // Pushed after `Separate`, whose comma belongs to the enclosing scope, not to this one.
    _firstInScope.push_back(true);
}

void Writer::EndObject()
{
    _out += '}';
    // The scope is dropped without adding a comma; the enclosing scope was already marked as used
    // when this container began.
    if (!_firstInScope.empty())
        _firstInScope.pop_back();
}

void Writer::BeginArray()
{
    Separate();
    _out += '[';
    _firstInScope.push_back(true);
}

void Writer::EndArray()
{
    _out += ']';
    if (!_firstInScope.empty())
        _firstInScope.pop_back();
}

void Writer::Key(std::string_view key)
{
    Separate();
    _out += '"';
    AppendEscaped(_out, key);
    _out += "\":";
    // Makes the next value follow the colon directly, so exactly one value must be written before
    // the next key.
    _afterKey = true;
}

void Writer::String(std::string_view text)
{
    Separate();
    _out += '"';
    AppendEscaped(_out, text);
    _out += '"';
}

void Writer::Int(std::int64_t number)
{
    Separate();
    fmt::format_to(std::back_inserter(_out), "{}", number);
}

void Writer::UInt(std::uint64_t number)
{
    Separate();
    fmt::format_to(std::back_inserter(_out), "{}", number);
}

void Writer::Double(double number)
{
    Separate();
    // fmt's default is the shortest text that reads back the same, and it never consults the locale.
    if (std::isfinite(number))
        fmt::format_to(std::back_inserter(_out), "{}", number);
    else
        _out += "null";
}

void Writer::Float(float number)
{
    Separate();
    if (std::isfinite(number))
        fmt::format_to(std::back_inserter(_out), "{}", number);
    else
        _out += "null";
}

void Writer::Bool(bool value)
{
    Separate();
    _out += value ? "true" : "false";
}

void Writer::Null()
{
    Separate();
    _out += "null";
}

// Appends the text unescaped and unchecked, and counts it as one item when placing commas, so it
// must be exactly one complete JSON value.
void Writer::Raw(std::string_view json)
{
    Separate();
    _out += json;
}

// The result has no quotes around it; the caller adds them.
std::string Escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text);
    return out;
}

namespace detail {

void Mismatch(std::string_view field, std::string_view expected)
{
    throw ReadError(fmt::format("field '{}' should be {}", field, expected));
}

} // namespace detail

// Lays out compact JSON by tracking only strings and brackets, without parsing. It expects no
// whitespace between tokens, since any would be copied through. For {"a":[1,2]} the 1 and the 2
// get lines of their own at four spaces, "a" stands at two and the outer braces at none.
std::string Indent(std::string_view compact)
{
    constexpr std::size_t spacesPerLevel = 2;
    std::string out;
    out.reserve(compact.size() * 2);
    std::size_t depth = 0;
    const auto newLine = [&] {
        out += '\n';
        out.append(depth * spacesPerLevel, ' ');
    };

    bool inString = false;
    for (std::size_t i = 0; i < compact.size(); ++i) {
        const char c = compact[i];
        out += c;
        if (inString) {
            // Copies the escaped character along with its backslash, so the quote in \" does not
            // end the string.
            if (c == '\\' && i + 1 < compact.size())
                out += compact[++i];
            else if (c == '"')
                inString = false;
            continue;
        }
        const bool opens = c == '{' || c == '[';
        // An empty container stays on one line as {} or []. Its closing bracket is consumed here,
        // so the depth does not change.
        if (opens && i + 1 < compact.size() && (compact[i + 1] == '}' || compact[i + 1] == ']')) {
            out += compact[++i];
        } else if (opens) {
            ++depth;
            newLine();
        } else if (c == '}' || c == ']') {
            // The bracket was already appended above; it is taken back so that the line break and
            // the shallower indent come before it.
            out.pop_back();
            // The depth is unsigned, so a surplus closing bracket holds it at 0 instead of
            // wrapping round.
            depth = depth > 0 ? depth - 1 : 0;
            newLine();
            out += c;
        } else if (c == ',') {
            newLine();
        } else if (c == ':') {
            out += ' ';
        } else if (c == '"') {
            inString = true;
        }
    }
    return out;
}

} // namespace engine::json
