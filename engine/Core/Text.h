#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

/// Functions on the platform's strings, which are UTF-8 throughout. Where the system defines a length or a limit on
/// UTF-16 units, the `Utf16` functions count those. Invalid UTF-8 never makes one of these fail: an invalid or
/// truncated sequence reads as one U+FFFD, which is one UTF-16 unit.
namespace engine {

inline constexpr char32_t ReplacementCharacter = U'\uFFFD';

/// The code point that starts at `position`, which moves past it. An invalid sequence reads as U+FFFD and moves past
/// its longest well-formed prefix (at least one byte), so a loop over a text always ends.
char32_t DecodeUtf8(std::string_view text, std::size_t& position);
/// Appends the code point's UTF-8 form; a surrogate or a value past U+10FFFF appends U+FFFD.
void AppendUtf8(std::string& out, char32_t codePoint);

/// Calls `visit(char16_t)` for each UTF-16 unit of the text, in order.
template <class Visitor>
void ForEachUtf16Unit(std::string_view text, Visitor&& visit)
{
    constexpr char32_t firstSupplementary = 0x10000;
    std::size_t position = 0;
    while (position < text.size()) {
        const char32_t codePoint = DecodeUtf8(text, position);
        if (codePoint < firstSupplementary) {
            visit(static_cast<char16_t>(codePoint));
            continue;
        }
        const char32_t offset = codePoint - firstSupplementary;
        visit(static_cast<char16_t>(0xD800 + (offset >> 10)));
        visit(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
    }
}

std::size_t Utf16Length(std::string_view text);
/// The longest prefix of `text` that is at most `maxUnits` UTF-16 units long. It ends on a code point's boundary, so
/// it never holds half a surrogate pair or part of a UTF-8 sequence. The prefix keeps the input's bytes as they are.
std::string TruncateUtf16(std::string_view text, std::size_t maxUnits);
std::u16string ToUtf16(std::string_view text);
/// A lone surrogate becomes U+FFFD.
std::string FromUtf16(std::u16string_view units);

/// White space: the ASCII space, tab, LF, VT, FF and CR, U+0085, U+00A0,
/// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
bool IsWhiteSpace(char32_t codePoint);
/// The Unicode control category Cc: U+0000 to U+001F and U+007F to U+009F.
bool IsControl(char32_t codePoint);

std::string Trim(std::string_view text);
/// Empty or only white space.
bool IsBlank(std::string_view text);
/// Drops every control character (see `IsControl`); everything else, invalid bytes included, stays as it is.
std::string RemoveControlCharacters(std::string_view text);

std::string ToLowerAscii(std::string_view text);
/// Upper case without regard to the user's language. It covers ASCII, Latin-1 (ÿ becomes Ÿ, µ becomes Μ), and the
/// basic Greek and Cyrillic alphabets; every other character stays as it is (ß too).
std::string ToUpperInvariant(std::string_view text);

bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
bool Contains(std::string_view text, std::string_view part);
/// As `Contains`, with ASCII letters compared regardless of case; allocates nothing.
bool ContainsIgnoringCase(std::string_view text, std::string_view part);
/// Every occurrence, left to right, without rescanning what was put in. An empty `from` changes nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

enum class SplitOptions { KeepEmpty, DropEmpty };
std::vector<std::string> Split(std::string_view text, char separator, SplitOptions options = SplitOptions::KeepEmpty);

/// The text as one URL path segment: the unreserved characters of RFC 3986 (letters, digits, '-', '.', '_', '~') stay
/// and every other byte becomes %XX in upper case. "." and ".." are encoded in full as well, since they would
/// otherwise step through the path instead of naming something in it.
std::string PercentEncodePathSegment(std::string_view text);

/// "True" or "False", as booleans print everywhere on the platform.
std::string_view TrueFalse(bool value);
/// `digits` decimals, rounded half to even, with a full stop whatever the locale: FixedPoint(2.5, 1) is "2.5".
/// A non-finite number reads "NaN", "Infinity" or "-Infinity".
std::string FixedPoint(double value, int digits);
/// "(1.00, 2.00, 3.00)": two decimals a component.
std::string FormatVector(glm::vec2 value);
std::string FormatVector(glm::vec3 value);
std::string FormatVector(glm::vec4 value);

} // namespace engine
