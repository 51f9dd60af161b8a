/*
 * Checks how markup becomes characters with styles, and how RestrictRichText reduces foreign
 * markup to a permitted set of tags. ParseRichText yields a list of characters, a style index for
 * each and a table of styles; Visible turns the characters back into UTF-8 so that they compare
 * with plain strings. Restricted text is also parsed again inside other markup, to show that it
 * can't close or change what surrounds it. A last test feeds random strings and checks that the
 * indices stay within the table.
 */
#include "Text/RichText.h"
#include "Core/Text.h"

#include <gtest/gtest.h>

#include <random>

using namespace engine;

namespace {

// Size 10 makes relative sizes easy to read, and an alpha of one half shows whether a tag's alpha
// is multiplied by the text's own or replaces it.
const CharacterStyle Base{FontStyle{}, 10, glm::vec4(0.5F, 0.5F, 0.5F, 0.5F)};

std::string Visible(const StyledText& text)
{
    std::string out;
    for (char32_t c : text.Characters)
        AppendUtf8(out, c);
    return out;
}

TEST(RichText, TagsComeOutAndWhatIsNotATagStays)
{
    struct Case {
        const char* Markup;
        const char* Visible;
    };
    // A tag is removed only if its name is known and its value is valid; otherwise it stays as
    // typed, as with a size of zero or below. Closing tags with nothing open still vanish.
    // Carriage returns and control characters are dropped, a tab becomes a space, and each broken
    // UTF-8 byte here becomes U+FFFD.
    const Case cases[] = {
        {"<b>Update</b> now", "Update now"},
        {"<color=#FF8A8A><b>red</b></color>\n<size=80%>status</size>", "red\nstatus"},
        {"<size=70%><color=#888>dim</color></size>", "dim"},
        {"one<br>two", "one\ntwo"},
        {"<B>caps</B><COLOR=Red>x</COLOR>", "capsx"},
        {"<color=\"red\">q</color>", "q"},
        {"press <key> or <v>", "press <key> or <v>"},
        {"a < b > c", "a < b > c"},
        {"<<b>x", "<x"},
        {"<color=#zz>x", "<color=#zz>x"},
        {"<color=#12345>x", "<color=#12345>x"},
        {"<color>x", "<color>x"},
        {"<size=abc>x", "<size=abc>x"},
        {"<size=-20>x", "<size=-20>x"},
        {"<size=0>x", "<size=0>x"},
        {"<alpha=#8>x", "<alpha=#8>x"},
        {"<b=1>x", "<b=1>x"},
        {"<b", "<b"},
        {"</b></color></size>x", "x"},
        {"<noparse><b>raw</b></noparse>", "<b>raw</b>"},
        {"x\r\ny\tz\x01", "x\ny z"},
        {"\xff<b>\xc3", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Visible(ParseRichText(c.Markup, Base)), c.Visible) << c.Markup;
    EXPECT_EQ(Visible(ParseRichText("<b>as written</b>", Base, false)), "<b>as written</b>");
}

TEST(RichText, RestrictedMarkupKeepsItsKindsAndStaysInsideItsOwnSpan)
{
    // Size and alpha are left out, so they are the tags the cases expect to lose. The noparse tag
    // isn't listed either, yet it is kept, because without it the text inside would turn into live
    // tags.
    constexpr std::string_view Styles[] = {"b", "i", "color", "br"};
    struct Case {
        const char* Markup;
        const char* Restricted;
    };
    // Tags left open are closed at the end in the order they were opened, and closing tags without
    // a partner are dropped. Text that isn't a valid tag, such as a size of abc, passes through
    // unchanged.
    const Case cases[] = {
        {"<b>New</b> <i>look</i><br><color=#F80>warm</color>", "<b>New</b> <i>look</i><br><color=#F80>warm</color>"},
        {"<size=500%>huge</size> <SIZE=+40>too", "huge too"},
        {"<alpha=#00>gone</alpha>", "gone"},
        {"<b>left <color=red>open", "<b>left <color=red>open</b></color>"},
        {"stray</color></b> close", "stray close"},
        {"<b>x</b></b>", "<b>x</b>"},
        {"<noparse><size=9>as is", "<noparse><size=9>as is</noparse>"},
        {"<noparse><b></noparse><size=9>y", "<noparse><b></noparse>y"},
        {"a < b <size=abc> <key>", "a < b <size=abc> <key>"},
        {"Ã©<size=2>â", "Ã©â"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RestrictRichText(c.Markup, Styles), c.Restricted) << c.Markup;

    // Whatever it holds, a restricted text leaves the style after it as it was.
    const std::string enclosed =
        "<color=#888>" + RestrictRichText("<noparse></color><color=red><b>", Styles) + "</color>after";
    const StyledText text = ParseRichText(enclosed, Base);
    EXPECT_EQ(Visible(text), "</color><color=red><b>after");
    // OwnColor is true where no colour tag is in force, so the last letter has left the grey span.
    EXPECT_TRUE(text.StyleAt(text.Characters.size() - 1).OwnColor);
}

TEST(RichText, EachTagSetsItsPartOfTheStyle)
{
    const StyledText text = ParseRichText(
        "<color=#FF8A8A>r<b>b<i>i</i></b><color=#888>g</color>r</color>n<size=80%>s<size=+2>p</size><size=3>a</size>"
        "<size=2em>e</size></size><alpha=#80>h</alpha><color=#10203040>c",
        Base);
    ASSERT_EQ(Visible(text), "rbigrnspaehc");
    const auto style = [&](std::size_t i) { return text.StyleAt(i); };
    const glm::vec4 red(1.0F, 0x8A / 255.0F, 0x8A / 255.0F, 0.5F);
    EXPECT_EQ(style(0).Color, red);
    EXPECT_FALSE(style(0).OwnColor);
    // Nested tags add up: b is bold, and i inside it is bold and italic.
    EXPECT_EQ(style(1).Style, (FontStyle{true, false}));
    EXPECT_EQ(style(2).Style, (FontStyle{true, true}));
    EXPECT_EQ(style(3).Color, glm::vec4(glm::vec3(0x88 / 255.0F), 0.5F));
    // Closing the grey tag returns to the enclosing red, not to the base colour.
    EXPECT_EQ(style(4).Color, red);
    EXPECT_EQ(style(5), Base);
    EXPECT_FLOAT_EQ(style(6).Size, 8);
    // Relative sizes start from the base size and not from the enclosing tag: inside the 80% span,
    // +2 gives 10 + 2 = 12 rather than 8 + 2, and 2em gives 20 rather than 16.
    EXPECT_FLOAT_EQ(style(7).Size, 12);
    EXPECT_FLOAT_EQ(style(8).Size, 3);
    EXPECT_FLOAT_EQ(style(9).Size, 20);
    // The alpha tag and a colour's own alpha both answer to the text's alpha, which fades everything.
    EXPECT_FLOAT_EQ(style(10).Color.a, 0x80 / 255.0F * 0.5F);
    EXPECT_FLOAT_EQ(style(10).Color.r, 0.5F);
    EXPECT_TRUE(style(10).OwnColor);
    // Eight digits carry their own alpha: 0x40 / 255 * 0.5 is about 0.125.
    EXPECT_EQ(style(11).Color, glm::vec4(0x10 / 255.0F, 0x20 / 255.0F, 0x30 / 255.0F, 0x40 / 255.0F * 0.5F));
}

TEST(RichText, RandomMarkupNeverBreaksTheParser)
{
    // Letters and signs of the tags make near misses likely, and the high bytes add broken UTF-8.
    const std::string alphabet = "<>/=#%\"' bcolrsizeaphnp0189fF.\n\xff\xc3\xa9-+";
    // The fixed seed repeats the same strings in each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string markup;
        const int length = static_cast<int>(random() % 48);
        for (int i = 0; i < length; ++i)
            markup.push_back(alphabet[random() % alphabet.size()]);
        const StyledText text = ParseRichText(markup, Base);
        // Users of a StyledText look up a style through StyleOf, so each character needs an entry
        // and each entry must point into Styles.
        ASSERT_EQ(text.Characters.size(), text.StyleOf.size());
        for (std::uint16_t index : text.StyleOf)
            ASSERT_LT(index, text.Styles.size());
    }
}

} // namespace
