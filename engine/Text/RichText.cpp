/*
 * Turns tagged UTF-8 into plain characters, each with an index into a list of styles, and cuts
 * markup down to a chosen set of tags. Both jobs read tags through the same parser, so they agree
 * on what is a tag and what is shown as written. Tags change stacks and counters in the parser;
 * the next character folds these into one style, which is stored once and shared by its index. A
 * parser carries the state of one text and serves only that text.
 */
#include "Text/RichText.h"

#include "Core/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

namespace engine {
namespace {

/// Longer than any tag this parser knows, so a stray '<' never makes it read a whole text as one tag.
constexpr std::size_t MaxTagLength = 64;
/// A size tag can make a character at most this many times the text's own size.
constexpr float MaxSizeFactor = 100.0F;
// Indices are 16 bits wide: with this many styles the highest index is 0xFFFE, which still fits.
constexpr std::size_t MaxStyles = 0xFFFF;

struct NamedColor {
    std::string_view Name;
    glm::vec4 Color;
};

// Names stand in lower case because `ParseColor` lowers the value before it compares them.
constexpr std::array<NamedColor, 8> NamedColors{{
    {"black", {0, 0, 0, 1}},
    {"blue", {0, 0, 1, 1}},
    {"green", {0, 1, 0, 1}},
    {"orange", {1, 0.5F, 0, 1}},
    {"purple", {0.63F, 0.13F, 0.94F, 1}},
    {"red", {1, 0, 0, 1}},
    {"white", {1, 1, 1, 1}},
    {"yellow", {1, 1, 0, 1}},
}};

std::optional<int> HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return std::nullopt;
}

/// The channels of "#rgb", "#rgba", "#rrggbb" or "#rrggbbaa", 0 to 1.
std::optional<glm::vec4> ParseHexColor(std::string_view value)
{
    if (value.size() < 2 || value[0] != '#')
        return std::nullopt;
    const std::string_view digits = value.substr(1);
    const bool shortForm = digits.size() == 3 || digits.size() == 4;
    const bool longForm = digits.size() == 6 || digits.size() == 8;
    if (!shortForm && !longForm)
        return std::nullopt;
    // A short form has one digit to the channel, a long form two. "#f80" gives 15, 8 and 0, which
    // times 17 become 255, 136 and 0, the same as "#ff8800".
    const std::size_t width = shortForm ? 1 : 2;
    // Starting from ones leaves alpha at 1 when the value has only three channels.
    glm::vec4 color{1};
    for (std::size_t channel = 0; channel * width < digits.size(); ++channel) {
        int byte = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const auto digit = HexDigit(digits[channel * width + i]);
            if (!digit)
                return std::nullopt;
            byte = byte * 16 + *digit;
        }
        if (shortForm)
            byte *= 17;
        color[static_cast<int>(channel)] = static_cast<float>(byte) / 255.0F;
    }
    return color;
}

std::optional<glm::vec4> ParseColor(std::string_view value)
{
    if (const auto hex = ParseHexColor(value))
        return hex;
    const std::string name = ToLowerAscii(value);
    for (const NamedColor& named : NamedColors)
        if (named.Name == name)
            return named.Color;
    return std::nullopt;
}

// Takes exactly '#' and two digits: "#80" is 128 / 255, about 0.5.
std::optional<float> ParseAlpha(std::string_view value)
{
    if (value.size() != 3 || value[0] != '#')
        return std::nullopt;
    const auto high = HexDigit(value[1]);
    const auto low = HexDigit(value[2]);
    if (!high || !low)
        return std::nullopt;
    return static_cast<float>(*high * 16 + *low) / 255.0F;
}

// The whole text must be a number, so "12px" fails because reading stops at the 'p'. `from_chars`
// takes no leading '+' or space, but it does read "inf" and "nan", hence the test for a finite
// value.
std::optional<float> ParseNumber(std::string_view text)
{
    float number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}

/// "N" absolute, "N%" and "Nem" against the base size, "+N" and "-N" added to it.
std::optional<float> ParseSize(std::string_view value, float base)
{
    if (value.empty())
        return std::nullopt;
    std::optional<float> size;
    // The suffixes are tested before the sign, so a sign means a step only on a bare number.
    // "+50%" comes here, fails in `ParseNumber` and is no size at all. With a base of 20, "150%"
    // and "1.5em" give 30 and "+4" gives 24.
    if (value.back() == '%') {
        if (const auto percent = ParseNumber(value.substr(0, value.size() - 1)))
            size = base * *percent / 100.0F;
    } else if (EndsWith(ToLowerAscii(value), "em")) {
        if (const auto factor = ParseNumber(value.substr(0, value.size() - 2)))
            size = base * *factor;
    } else if (value[0] == '+' || value[0] == '-') {
        if (const auto step = ParseNumber(value.substr(1)))
            size = value[0] == '+' ? base + *step : base - *step;
    } else {
        size = ParseNumber(value);
    }
    // A step may take the size to zero or below, as "-20" does with a base of 20; the tag is then
    // refused and shown as text.
    if (!size || *size <= 0)
        return std::nullopt;
    return std::min(*size, base * MaxSizeFactor);
}

// Strips one pair of equal quotes. A quote without its partner stays in the value, which then
// fails to parse.
std::string_view Unquote(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Holds the tags open at the current position. Each kind has its own stack or counter, so tags of
// different kinds may overlap: in "<b><i></b></i>" each closing tag ends just its own kind.
class Parser {
public:
    Parser(const CharacterStyle& base, bool richText)
        : _base(base)
        , _richText(richText)
    {
    }

    /// The length of the tag at the start of `text` when it is one this parser acts on, else 0; its name, in
    /// lower case with any '/', goes to `name`. The tag takes effect on the parser's state.
    std::size_t TryTag(std::string_view text, std::string& name)
    {
        // The search starts behind the opening '<' and also stops at a second '<' or a line end.
        // In "a < b <i>" the first '<' therefore becomes text and the second still starts a tag.
        const std::size_t close = text.find_first_of("<>\n", 1);
        if (close == std::string_view::npos || text[close] != '>' || close > MaxTagLength)
            return 0;
        const std::string_view content = text.substr(1, close - 1);
        const std::size_t equals = content.find('=');
        // Without '=' the whole content is the name. The name is written even when the tag is then
        // refused, so callers may use it only after a length above 0.
        name = ToLowerAscii(content.substr(0, equals));
        // No value and an empty value differ: "<b>" is bold, while "<b=>" has a value and is
        // refused.
        const std::optional<std::string_view> value =
            equals == std::string_view::npos ? std::nullopt
                                             : std::optional<std::string_view>(Unquote(content.substr(equals + 1)));
        // The length counts both brackets: for "<b>" the '>' is at 2 and the result is 3.
        return Apply(name, value) ? close + 1 : 0;
    }

    // Tags move `position` by their length, characters by what `DecodeUtf8` reads. A '<' that
    // starts no tag falls through and is emitted like any other character. The result is moved
    // out, so the parser cannot be run again.
    StyledText Run(std::string_view text)
    {
        std::size_t position = 0;
        while (position < text.size()) {
            if (_richText && text[position] == '<') {
                if (const auto length = TryTag(text.substr(position), _tagName); length > 0) {
                    position += length;
                    continue;
                }
            }
            Emit(DecodeUtf8(text, position));
        }
        return std::move(_out);
    }

private:
    // True means the tag is used up; false makes the caller show it as text.
    bool Apply(const std::string& name, std::optional<std::string_view> value)
    {
        // Until the closing tag comes nothing else is acted on, not even a second "<noparse>", so
        // noparse does not nest.
        if (_noParse) {
            if (name != "/noparse" || value)
                return false;
            _noParse = false;
            return true;
        }
        if (name == "color" && value)
            return Push(_colors, ParseColor(*value));
        if (name == "alpha" && value)
            return Push(_alphas, ParseAlpha(*value));
        if (name == "size" && value)
            return Push(_sizes, ParseSize(*value, _base.Size));
        // The names below take no value, so "<b=1>" and "</color=red>" are refused here.
        if (value)
            return false;
        if (name == "b")
            return Increment(_bold);
        if (name == "i")
            return Increment(_italic);
        if (name == "/b")
            return Decrement(_bold);
        if (name == "/i")
            return Decrement(_italic);
        if (name == "/color")
            return Pop(_colors);
        if (name == "/alpha")
            return Pop(_alphas);
        if (name == "/size")
            return Pop(_sizes);
        // The break is emitted while the tag is being read, in the style that applies at this
        // point.
        if (name == "br") {
            Emit(U'\n');
            return true;
        }
        if (name == "noparse") {
            _noParse = true;
            return true;
        }
        return false;
    }

    // An unreadable value leaves the stack alone and returns false, so the tag shows up as text
    // instead of opening something.
    template <class T>
    bool Push(std::vector<T>& stack, std::optional<T> value)
    {
        if (!value)
            return false;
        stack.push_back(*value);
        return Changed();
    }
    // An empty stack still counts as success, which is how a stray closing tag disappears from the
    // text.
    template <class T>
    bool Pop(std::vector<T>& stack)
    {
        if (!stack.empty())
            stack.pop_back();
        return Changed();
    }
    bool Increment(int& depth)
    {
        ++depth;
        return Changed();
    }
    // The depth stops at 0. If it went below, a stray "</b>" would cancel the next "<b>".
    bool Decrement(int& depth)
    {
        if (depth > 0)
            --depth;
        return Changed();
    }
    // Every change of the tag state must end here, or later characters would keep the style cached
    // before it. Returns true so that callers can pass it on as "tag used up".
    bool Changed()
    {
        _current.reset();
        return true;
    }

    // Adds to both arrays together, since `StyleOf` needs exactly one entry for each character.
    // The tab is replaced before the control characters are dropped, or it would be lost with
    // them.
    void Emit(char32_t codePoint)
    {
        if (codePoint == U'\t')
            codePoint = U' ';
        else if (codePoint == U'\u2028' || codePoint == U'\u2029')
            codePoint = U'\n';
        if (codePoint != U'\n' && IsControl(codePoint))
            return;
        _out.Characters.push_back(codePoint);
        _out.StyleOf.push_back(CurrentStyle());
    }

    // The style is worked out when a character needs it, not at each tag, so "<b><i>x" stores only
    // the bold italic one and no bold one in between. Bold or italic of the base stays on whatever
    // the tags close.
    std::uint16_t CurrentStyle()
    {
        if (_current)
            return *_current;
        CharacterStyle style = _base;
        style.Style.Bold = _base.Style.Bold || _bold > 0;
        style.Style.Italic = _base.Style.Italic || _italic > 0;
        if (!_sizes.empty())
            style.Size = _sizes.back();
        if (!_colors.empty()) {
            // A tag alpha of 0.5 in a text of alpha 0.5 gives 0.25.
            style.Color = glm::vec4(glm::vec3(_colors.back()), _colors.back().a * _base.Color.a);
            style.OwnColor = false;
        }
        // Comes after the colour, so an open alpha tag wins over the colour's own alpha whichever
        // of the two was opened first. It leaves `OwnColor` as it is.
        if (!_alphas.empty())
            style.Color.a = _alphas.back() * _base.Color.a;
        _current = Intern(style);
        return *_current;
    }

    // Returns the index of an equal style or appends a new one. In "a<b></b>c" both characters get
    // the same index, so shaping can keep them in one run. A new field in `CharacterStyle` must
    // also go into the key, or styles that differ only there would be merged.
    std::uint16_t Intern(const CharacterStyle& style)
    {
        const auto key = std::make_tuple(style.Style.Index(), style.OwnColor, style.Size, style.Color.r, style.Color.g,
                                         style.Color.b, style.Color.a);
        if (const auto found = _known.find(key); found != _known.end())
            return found->second;
        // Past the last index the markup is absurd; its further styles then share the last one.
        if (_out.Styles.size() >= MaxStyles)
            return static_cast<std::uint16_t>(_out.Styles.size() - 1);
        const auto index = static_cast<std::uint16_t>(_out.Styles.size());
        _out.Styles.push_back(style);
        _known.emplace(key, index);
        return index;
    }

    const CharacterStyle _base;
    const bool _richText;
    StyledText _out;
    std::vector<glm::vec4> _colors;
    std::vector<float> _alphas;
    std::vector<float> _sizes;
    int _bold = 0;
    int _italic = 0;
    bool _noParse = false;
    // Index of the style for the present tag state; empty after a tag until the next character.
    std::optional<std::uint16_t> _current;
    std::string _tagName;
    std::map<std::tuple<int, bool, float, float, float, float, float>, std::uint16_t> _known;
};

/// Tags that open nothing.
bool IsVoidTag(std::string_view kind)
{
    return kind == "br";
}

} // namespace

StyledText ParseRichText(std::string_view text, const CharacterStyle& base, bool richText)
{
    return Parser(base, richText).Run(text);
}

// Copies text and kept tags while it counts the open tags of each kind. With only "b" kept,
// "<i>x</b><b>y" becomes "x<b>y</b>": the italic goes, the early closing tag has nothing to close,
// and the last one is added. Names in `keptTags` must be in lower case, as the parser returns
// them.
std::string RestrictRichText(std::string_view text, std::span<const std::string_view> keptTags)
{
    // Noparse only ever shows text as written; without it, what stands inside would be read as markup.
    const auto kept = [&](std::string_view kind) {
        return kind == "noparse" || std::find(keptTags.begin(), keptTags.end(), kind) != keptTags.end();
    };
    // The scan follows the markup as the parser will, so that what it shows as written (inside noparse, say) is
    // told apart from tags; its styles are not wanted.
    Parser scan(CharacterStyle{FontStyle{}, 1, glm::vec4(1)}, true);
    std::map<std::string, int, std::less<>> open;
    std::string out;
    std::string name;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t length = text[position] == '<' ? scan.TryTag(text.substr(position), name) : 0;
        if (length == 0) {
            // '<' and '>' are never part of a longer UTF-8 sequence, so bytes can be copied one at a time.
            out.push_back(text[position++]);
            continue;
        }
        const std::string_view tag = text.substr(position, length);
        position += length;
        const bool closing = name.starts_with('/');
        const std::string kind = closing ? name.substr(1) : name;
        if (!kept(kind))
            continue;
        // A void tag is not counted, or a "</br>" would be added at the end.
        if (IsVoidTag(kind)) {
            out += tag;
        } else if (!closing) {
            out += tag;
            ++open[kind];
        } else if (open[kind] > 0) {
            out += tag;
            --open[kind];
        }
    }
    // Inside noparse the other closings would be shown as written, so it ends first.
    if (const auto noParse = open.find("noparse"); noParse != open.end() && noParse->second > 0) {
        out += "</noparse>";
        // Already closed, so the loop below must not close it again.
        noParse->second = 0;
    }
    // The closings come in order of name, not of nesting; that is enough for this parser, which
    // tracks each kind separately.
    for (const auto& [kind, depth] : open)
        for (int i = 0; i < depth; ++i)
            out += "</" + kind + ">";
    return out;
}

} // namespace engine
