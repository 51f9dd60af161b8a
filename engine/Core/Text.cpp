/*
 * Handles UTF-8 text: conversion to and from UTF-16, trimming, case, searching, splitting,
 * percent-encoding and number formatting. The code-point functions share one loop: `DecodeUtf8`
 * reads a character and advances a position, and the caller classifies the result or copies the
 * bytes it covered. Malformed input never fails; it decodes to the replacement character, while
 * functions that copy source slices keep the original bytes. Searches and ASCII case work on
 * bytes, which leaves multi-byte sequences intact.
 */
#include "Core/Text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace engine {

namespace {

constexpr char32_t MaxCodePoint = 0x10FFFF;

bool IsContinuation(unsigned char byte, unsigned char low = 0x80, unsigned char high = 0xBF)
{
    return byte >= low && byte <= high;
}

bool IsSurrogate(char32_t codePoint)
{
    return codePoint >= 0xD800 && codePoint <= 0xDFFF;
}

/// The shape of a sequence by its first byte: how many bytes follow, and the range the second byte must lie in,
/// which rules out overlong forms, surrogates and values past U+10FFFF.
struct SequenceShape {
    // Negative marks a byte that cannot start a multi-byte sequence.
    int Following = -1;
    unsigned char SecondLow = 0x80;
    unsigned char SecondHigh = 0xBF;
};

SequenceShape ShapeOf(unsigned char lead)
{
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF)
        return {1};
    if (lead == 0xE0)
        return {2, 0xA0, 0xBF};
    // Must be tested before the E1 to EF range, which contains it; otherwise encoded surrogates
    // would be accepted.
    if (lead == 0xED)
        return {2, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF)
        return {2};
    if (lead == 0xF0)
        return {3, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3)
        return {3};
    if (lead == 0xF4)
        return {3, 0x80, 0x8F};
    // Stray continuation bytes and leads from F5 up end here.
    return {};
}

char32_t PayloadBits(unsigned char lead, int following)
{
    // Indexed by the number of following bytes, as longer sequences leave fewer payload bits in
    // the lead: E2 with two following gives E2 & 0F = 2.
    constexpr std::array<unsigned char, 4> leadMasks{0x7F, 0x1F, 0x0F, 0x07};
    return lead & leadMasks[static_cast<std::size_t>(following)];
}

/// Upper-case deltas for the ranges that `ToUpperInvariant` covers; `Skip` is a code point in the range that has none.
struct CaseRange {
    char32_t First;
    char32_t Last;
    char32_t Delta;
    // Zero stands for no exception, as it lies outside all the ranges.
    char32_t Skip;
};

// Subtracting the delta gives the capital: ё is U+0451, and 0x451 - 0x50 = 0x401, Ё. Letters
// outside these ranges, such as ß at U+00DF, stay as they are.
constexpr std::array<CaseRange, 5> UpperRanges{{
    {U'a', U'z', 0x20, 0},
    {0xE0, 0xFE, 0x20, 0xF7},    // à to þ, but not the division sign
    {0x3B1, 0x3C9, 0x20, 0x3C2}, // α to ω; final sigma is handled alone
    {0x430, 0x44F, 0x20, 0},     // а to я
    {0x450, 0x45F, 0x50, 0},     // ѐ to џ
}};

char32_t ToUpperCodePoint(char32_t codePoint)
{
    // These capitals do not sit at their range's fixed distance, so they are settled before the
    // table is searched.
    switch (codePoint) {
    case 0xB5:
        return 0x39C; // micro sign
    case 0xFF:
        return 0x178; // ÿ
    case 0x3C2:
        return 0x3A3; // ς
    default:
        break;
    }
    for (const auto& range : UpperRanges) {
        if (codePoint >= range.First && codePoint <= range.Last && codePoint != range.Skip)
            return codePoint - range.Delta;
    }
    return codePoint;
}

bool IsUnreserved(unsigned char byte)
{
    return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') || byte == '-'
           || byte == '.' || byte == '_' || byte == '~';
}

} // namespace

// `position` must be inside the text. It advances by at least one byte even on bad input, so loops
// over it end. The bytes E2 82 AC give 2, then 0x82, then 0x20AC, the euro sign.
char32_t DecodeUtf8(std::string_view text, std::size_t& position)
{
    const auto lead = static_cast<unsigned char>(text[position++]);
    if (lead < 0x80)
        return lead;
    const SequenceShape shape = ShapeOf(lead);
    if (shape.Following < 0)
        return ReplacementCharacter;

    char32_t codePoint = PayloadBits(lead, shape.Following);
    for (int i = 0; i < shape.Following; ++i) {
        if (position >= text.size())
            return ReplacementCharacter;
        const auto byte = static_cast<unsigned char>(text[position]);
        const bool fits = i == 0 ? IsContinuation(byte, shape.SecondLow, shape.SecondHigh) : IsContinuation(byte);
        // The offending byte is not consumed, since it may start a valid character: E2 82 41
        // yields one replacement character, and the next call returns `A`.
        if (!fits)
            return ReplacementCharacter;
        codePoint = (codePoint << 6) | (byte & 0x3F);
        ++position;
    }
    return codePoint;
}

void AppendUtf8(std::string& out, char32_t codePoint)
{
    // Replacing invalid values first keeps the output valid UTF-8 and bounds the four-byte branch.
    if (IsSurrogate(codePoint) || codePoint > MaxCodePoint)
        codePoint = ReplacementCharacter;
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // U+1F600 splits into 0, 1F, 18 and 00, giving F0 9F 98 80.
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::size_t Utf16Length(std::string_view text)
{
    std::size_t units = 0;
    ForEachUtf16Unit(text, [&units](char16_t) { ++units; });
    return units;
}

// Cuts only between code points, so the result may be a unit short: `a😀b` limited to 2 gives `a`,
// because the emoji needs two units and would make three. A malformed sequence counts as one unit
// and keeps its bytes.
std::string TruncateUtf16(std::string_view text, std::size_t maxUnits)
{
    constexpr char32_t firstSupplementary = 0x10000;
    std::size_t units = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t next = position;
        const std::size_t width = DecodeUtf8(text, next) < firstSupplementary ? 1 : 2;
        if (units + width > maxUnits)
            break;
        units += width;
        position = next;
    }
    return std::string(text.substr(0, position));
}

std::u16string ToUtf16(std::string_view text)
{
    std::u16string units;
    // UTF-8 text never has more UTF-16 units than bytes, so one reservation is enough.
    units.reserve(text.size());
    ForEachUtf16Unit(text, [&units](char16_t unit) { units += unit; });
    return units;
}

std::string FromUtf16(std::u16string_view units)
{
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        const bool isHigh = unit >= 0xD800 && unit <= 0xDBFF;
        const bool pairs = isHigh && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
        if (pairs) {
            const char32_t low = units[++i];
            // Each half carries ten bits above the 0x10000 base: D83D DE00 gives 0x10000 + 0xF400
            // + 0x200 = 0x1F600. The increment above consumes the low half, so it is not converted
            // again.
            AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        } else {
            AppendUtf8(out, unit); // a lone surrogate becomes U+FFFD there
        }
    }
    return out;
}

bool IsWhiteSpace(char32_t codePoint)
{
    switch (codePoint) {
    case U' ':
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
        return true;
    default:
        // The range stops at U+200A, so the zero width space U+200B does not count as white space.
        return codePoint >= 0x2000 && codePoint <= 0x200A;
    }
}

// Tab and line breaks count too, so `RemoveControlCharacters` joins lines and turns `a`, tab, `b`
// into `ab`.
bool IsControl(char32_t codePoint)
{
    return codePoint <= 0x1F || (codePoint >= 0x7F && codePoint <= 0x9F);
}

std::string Trim(std::string_view text)
{
    // Starting with the bounds crossed makes empty or all-blank text fall into the empty return
    // below.
    std::size_t begin = text.size();
    std::size_t end = 0;
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = position;
        if (IsWhiteSpace(DecodeUtf8(text, position)))
            continue;
        begin = std::min(begin, start);
        // Ends after the last non-blank character seen so far, so inner spaces survive: two
        // spaces, `ab c` and a space give begin 2 and end 6.
        end = position;
    }
    if (begin >= end)
        return {};
    return std::string(text.substr(begin, end - begin));
}

// Empty text counts as blank.
bool IsBlank(std::string_view text)
{
    std::size_t position = 0;
    while (position < text.size()) {
        if (!IsWhiteSpace(DecodeUtf8(text, position)))
            return false;
    }
    return true;
}

std::string RemoveControlCharacters(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = position;
        // Malformed bytes decode to the replacement character, which is no control character, so
        // they are copied unchanged.
        if (!IsControl(DecodeUtf8(text, position)))
            out.append(text.substr(start, position - start));
    }
    return out;
}

std::string ToLowerAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string ToUpperInvariant(std::string_view text)
{
    std::string out;
    // The case mappings used here keep the encoded length, so the output needs no more room than
    // the input.
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t start = position;
        const char32_t codePoint = DecodeUtf8(text, position);
        const char32_t upper = ToUpperCodePoint(codePoint);
        if (upper == codePoint)
            out.append(text.substr(start, position - start)); // keeps invalid bytes as they were
        else
            AppendUtf8(out, upper);
    }
    return out;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.starts_with(prefix);
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.ends_with(suffix);
}

bool Contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// Folds only ASCII letters; other characters must match byte for byte.
bool ContainsIgnoringCase(std::string_view text, std::string_view part)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto found = std::search(text.begin(), text.end(), part.begin(), part.end(),
                                   [&lower](char a, char b) { return lower(a) == lower(b); });
    // An empty part matches at the start, which in empty text is also the end, so it needs its own
    // test.
    return found != text.end() || part.empty();
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    // An empty `from` would be found at the same position forever.
    if (from.empty())
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    for (std::size_t found = text.find(from); found != std::string_view::npos; found = text.find(from, position)) {
        out.append(text.substr(position, found - position));
        out.append(to);
        // Continues in the source after the match, so inserted text is not searched again:
        // replacing `aa` with `a` in `aaa` gives `aa`.
        position = found + from.size();
    }
    out.append(text.substr(position));
    return out;
}

// With `KeepEmpty`, `a,,b` gives three parts and empty text gives one empty part; otherwise empty
// parts are dropped.
std::vector<std::string> Split(std::string_view text, char separator, SplitOptions options)
{
    std::vector<std::string> parts;
    std::size_t position = 0;
    while (true) {
        const std::size_t found = text.find(separator, position);
        const std::string_view part = text.substr(position, found == std::string_view::npos ? found : found - position);
        if (!part.empty() || options == SplitOptions::KeepEmpty)
            parts.emplace_back(part);
        if (found == std::string_view::npos)
            return parts;
        // After a trailing separator this equals the text size, which `substr` still accepts, so
        // `a,` yields a last empty part.
        position = found + 1;
    }
}

std::string PercentEncodePathSegment(std::string_view text)
{
    constexpr std::string_view hexDigits = "0123456789ABCDEF";
    // Dots are normally left alone, but a segment that is just `.` or `..` names the current or
    // parent folder in a path, so it becomes `%2E` or `%2E%2E`.
    const bool isDotSegment = text == "." || text == "..";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Unsigned, since a negative `char` would give a wrong index below; é, the bytes C3 A9,
        // becomes `%C3%A9`.
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte) && !isDotSegment) {
            out += c;
            continue;
        }
        out += '%';
        out += hexDigits[byte >> 4];
        out += hexDigits[byte & 0xF];
    }
    return out;
}

std::string_view TrueFalse(bool value)
{
    return value ? "True" : "False";
}

std::string FixedPoint(double value, int digits)
{
    // Handled first because fmt would print `nan` and `inf`.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // fmt ignores the locale unless asked, and rounds an exact tie to even as the platform's formatting does.
    return fmt::format("{:.{}f}", value, std::max(digits, 0));
}

// Two decimals for each component: (1, 2.5) gives `(1.00, 2.50)`.
std::string FormatVector(glm::vec2 value)
{
    return fmt::format("({}, {})", FixedPoint(value.x, 2), FixedPoint(value.y, 2));
}

std::string FormatVector(glm::vec3 value)
{
    return fmt::format("({}, {}, {})", FixedPoint(value.x, 2), FixedPoint(value.y, 2), FixedPoint(value.z, 2));
}

std::string FormatVector(glm::vec4 value)
{
    return fmt::format("({}, {}, {}, {})", FixedPoint(value.x, 2), FixedPoint(value.y, 2), FixedPoint(value.z, 2),
                       FixedPoint(value.w, 2));
}

} // namespace engine
