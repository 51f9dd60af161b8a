/*
 * Tests the text helpers, which take UTF-8 strings but measure length in UTF-16 units. Most tests
 * are tables of inputs and expected results, with cases placed at the edges of a range. Invalid
 * bytes run through many of them: they count as one unit each or as a cut-off sequence, and
 * truncation and filtering leave them as they were. The last tests fix how numbers and vectors are
 * printed, whatever the C locale is.
 */
#include "Core/Text.h"

#include "GermanLocale.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace engine;

namespace {

// Pairs UTF-8 bytes with the number of UTF-16 units they should count as.
struct LengthCase {
    std::string Text;
    std::size_t Units;
};

TEST(CoreText, Utf16LengthCountsUnitsAndInvalidBytesAsOne)
{
    // How many units an invalid sequence gives depends on how far it could still have been valid.
    // E2 82 is a proper beginning and counts once. After ED only 80 to 9F may follow, and after F4
    // only 80 to 8F, so those sequences break at their first byte and each byte counts alone.
    const std::vector<LengthCase> cases{
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9", 1},         // é
        {"\xE2\x82\xAC", 1},     // €
        {"\xF0\x9F\x98\x80", 2}, // 😀, a surrogate pair
        {"\xFF", 1},             // never valid
        {"\xE2\x82", 1},         // truncated sequence reads as one U+FFFD
        {"\xC0\x80", 2},         // overlong NUL: two invalid bytes
        {"\xED\xA0\x80", 3},     // an encoded surrogate is not UTF-8
        {"\xF4\x90\x80\x80", 4}, // past U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16Length(c.Text), c.Units) << c.Text;
}

// MaxUnits limits UTF-16 units, not bytes or characters, so the expected text may have more bytes
// than that.
struct TruncateCase {
    std::string Text;
    std::size_t MaxUnits;
    std::string Expected;
};

TEST(CoreText, TruncateUtf16KeepsWholeCodePoints)
{
    const std::string emoji = "\xF0\x9F\x98\x80";
    // The emoji takes two units. After 31 letters it would end at 33, so it is dropped whole and
    // the result has 31 units; after 30 letters it ends at exactly 32 and stays.
    const std::vector<TruncateCase> cases{
        {std::string(31, 'a') + emoji, 32, std::string(31, 'a')}, // the pair would straddle the cut
        {std::string(30, 'a') + emoji, 32, std::string(30, 'a') + emoji},
        {std::string(30, 'a') + emoji + "b", 32, std::string(30, 'a') + emoji},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
        {"short", 32, "short"},
        {"abc", 0, ""},
        {emoji, 1, ""},
        {std::string("a\xFF") + "b", 2, "a\xFF"}, // an invalid byte is one unit and stays as it was
    };
    for (const auto& c : cases) {
        const std::string cut = TruncateUtf16(c.Text, c.MaxUnits);
        EXPECT_EQ(cut, c.Expected) << c.Text << " cut at " << c.MaxUnits;
        EXPECT_LE(Utf16Length(cut), c.MaxUnits);
    }
}

TEST(CoreText, Utf16ConversionRoundTripsAndRepairsLoneSurrogates)
{
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    const std::u16string units = ToUtf16(text);
    // The ten bytes become five units: one for each of the first three characters and two for the
    // emoji.
    EXPECT_EQ(units, u"a\u00E9\u20AC\U0001F600");
    EXPECT_EQ(FromUtf16(units), text);

    const std::string replacement = "\xEF\xBF\xBD";
    // A high surrogate at the end, a low one at the start and a high one before a plain letter
    // each become one replacement character, and the letter beside it is kept.
    EXPECT_EQ(FromUtf16(std::u16string{u'a', char16_t(0xD83D)}), "a" + replacement);
    EXPECT_EQ(FromUtf16(std::u16string{char16_t(0xDE00), u'b'}), replacement + "b");
    EXPECT_EQ(FromUtf16(std::u16string{char16_t(0xD83D), u'c'}), replacement + "c");
    EXPECT_EQ(ToUtf16("\xFF"), std::u16string(1, char16_t(0xFFFD)));
}

TEST(CoreText, TrimRemovesEveryWhiteSpaceCharacterAndNothingElse)
{
    // From 0x85 on, these take two or three bytes in UTF-8, so trimming has to look at code points
    // and not at single bytes.
    const std::vector<char32_t> whiteSpace{U' ',   U'\t',  U'\n',  U'\v',  U'\f',  U'\r',  0x85,   0xA0,  0x1680,
                                           0x2000, 0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (const char32_t space : whiteSpace) {
        std::string padding;
        AppendUtf8(padding, space);
        EXPECT_EQ(Trim(padding + "a b" + padding), "a b") << std::hex << static_cast<unsigned>(space);
        EXPECT_TRUE(IsBlank(padding)) << std::hex << static_cast<unsigned>(space);
    }

    // These lie close to the real ones or are merely invisible: 0x200B follows 0x200A directly,
    // and 0x1F comes just before the space. A range drawn too wide would remove them.
    const std::vector<char32_t> notWhiteSpace{0x200B, 0x180E, 0xFEFF, 0x1F, 0x2060};
    for (const char32_t other : notWhiteSpace) {
        std::string kept;
        AppendUtf8(kept, other);
        EXPECT_EQ(Trim(" " + kept + " "), kept) << std::hex << static_cast<unsigned>(other);
        EXPECT_FALSE(IsBlank(kept)) << std::hex << static_cast<unsigned>(other);
    }
    EXPECT_EQ(Trim(" \t\n "), "");
    EXPECT_TRUE(IsBlank(""));
}

TEST(CoreText, RemoveControlCharactersDropsCategoryCcOnly)
{
    struct Boundary {
        char32_t CodePoint;
        bool IsControl;
    };
    // The values stand on both sides of each edge: 0x1F and 0x20, 0x7E and 0x7F, 0x9F and 0xA0.
    // From 0x80 on, a control character is two bytes long, and both have to go.
    const std::vector<Boundary> boundaries{{0x00, true},  {0x09, true},  {0x0A, true},    {0x1F, true},
                                           {0x20, false}, {0x7E, false}, {0x7F, true},    {0x80, true},
                                           {0x9F, true},  {0xA0, false}, {0x200B, false}, {0x2028, false}};
    for (const auto& boundary : boundaries) {
        std::string text = "a";
        AppendUtf8(text, boundary.CodePoint);
        text += "b";
        EXPECT_EQ(RemoveControlCharacters(text), boundary.IsControl ? "ab" : text)
            << std::hex << static_cast<unsigned>(boundary.CodePoint);
    }
    // The byte FF alone is invalid UTF-8 but not a control character, so it stays. The length 4
    // keeps the NUL in the input.
    EXPECT_EQ(RemoveControlCharacters(std::string("x\0y\xFF", 4)), "xy\xFF");
}

TEST(CoreText, CaseMappingIgnoresTheLocaleAndKeepsOtherCharacters)
{
    // Only A to Z are lowered here, so the accented capital is left alone.
    EXPECT_EQ(ToLowerAscii("HeLLo À W0rld"), "hello À w0rld");
    // The sharp s stays, because its upper case would be two letters. The division sign sits among
    // the accented small letters and must not be shifted with them, and both forms of small sigma
    // give the same capital.
    EXPECT_EQ(ToUpperInvariant("straße àé÷ ÿ µ σς я ѐ 中 \xFF"), "STRAßE ÀÉ÷ Ÿ Μ ΣΣ Я Ѐ 中 \xFF");
}

TEST(CoreText, ReplaceAllAndSearches)
{
    EXPECT_EQ(ReplaceAll("a.b.c", ".", "::"), "a::b::c");
    // Inserted text is not searched again; otherwise this replacement would never end.
    EXPECT_EQ(ReplaceAll("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(ReplaceAll("abab", "abab", ""), "");
    // An empty search text would match everywhere, so it changes nothing.
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
    EXPECT_TRUE(StartsWith("room/123", "room/"));
    EXPECT_FALSE(StartsWith("ro", "room"));
    EXPECT_TRUE(EndsWith("avatar.vrm", ".vrm"));
    EXPECT_TRUE(Contains("abc", "b"));
    EXPECT_FALSE(Contains("abc", "d"));
}

TEST(CoreText, SplitKeepsOrDropsEmptyParts)
{
    using Parts = std::vector<std::string>;
    // A separator at the end opens one more, empty part. Likewise, empty text gives one empty part
    // unless empty parts are dropped.
    EXPECT_EQ(Split("a,,b,", ','), (Parts{"a", "", "b", ""}));
    EXPECT_EQ(Split("a,,b,", ',', SplitOptions::DropEmpty), (Parts{"a", "b"}));
    EXPECT_EQ(Split("", ','), (Parts{""}));
    EXPECT_EQ(Split("", ',', SplitOptions::DropEmpty), Parts{});
    EXPECT_EQ(Split("abc", ','), (Parts{"abc"}));
}

TEST(CoreText, PercentEncodingMakesExactlyOnePathSegment)
{
    // A slash is encoded so that it cannot start a new segment. One or two dots alone would mean
    // this folder or its parent, so they are encoded too, while three dots, or dots within a
    // longer name, have no such meaning.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"user-1._~AZaz09", "user-1._~AZaz09"},
        {"a/b", "a%2Fb"},
        {"../admin", "..%2Fadmin"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"...", "..."},
        {"a b?c#d%", "a%20b%3Fc%23d%25"},
        {"\xC3\xA9", "%C3%A9"},
        {std::string("\0\xFF", 2), "%00%FF"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(PercentEncodePathSegment(text), expected) << text;
}

TEST(CoreText, NumbersAndBooleansPrintAsThePlatformDoes)
{
    EXPECT_EQ(TrueFalse(true), "True");
    EXPECT_EQ(TrueFalse(false), "False");
    // The case -0.5 with no digits is also a tie: it goes to the even 0 and keeps its sign.
    const std::vector<std::tuple<double, int, std::string>> cases{
        {1.5, 1, "1.5"},
        {1.25, 1, "1.2"}, // an exact tie goes to even
        {1.35, 1, "1.4"}, // 1.35 is stored a little above
        {-0.5, 0, "-0"},
        {1234567.891, 2, "1234567.89"},
        {3, 0, "3"},
        {0.1, 3, "0.100"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "NaN"},
        {std::numeric_limits<double>::infinity(), 2, "Infinity"},
        {-std::numeric_limits<double>::infinity(), 2, "-Infinity"},
    };
    for (const auto& [value, digits, expected] : cases)
        EXPECT_EQ(FixedPoint(value, digits), expected) << value;
    EXPECT_EQ(FormatVector(glm::vec3(1, 2.004F, -3.5F)), "(1.00, 2.00, -3.50)");
    // 0.125 is exact in binary, so this is a true tie and the even digit gives 0.12.
    EXPECT_EQ(FormatVector(glm::vec2(0.125F, 10)), "(0.12, 10.00)");
}

TEST(CoreText, FormattingUsesAFullStopUnderAGermanLocale)
{
    const GermanLocale german;
    if (!german.IsActive())
        GTEST_SKIP() << "no German locale on this machine";
    char probe[8];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5"); // the locale really is in effect for whoever follows it
    EXPECT_EQ(FixedPoint(1.5, 1), "1.5");
    EXPECT_EQ(FormatVector(glm::vec3(1, 2, 3)), "(1.00, 2.00, 3.00)");
}

} // namespace
