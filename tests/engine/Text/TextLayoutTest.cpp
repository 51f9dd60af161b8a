/*
 * Checks the geometry LayoutText makes of a marked-up string and its settings: line breaks,
 * cutting at the box, alignment, scale, and the colour and shape of each quad. Most tests first
 * measure a piece of text without a box and then build a box from that width, so they don't depend
 * on exact glyph widths. Lines turns the quads back into strings by line, which makes breaks and
 * cuts easy to compare. One test goes on to draw the geometry from the shared atlas and measures
 * how soft its edges are. The last lays out random markup in small boxes.
 */
#include "Text/TextLayout.h"
#include "Core/Text.h"
#include "Text/Font.h"
#include "Text/GlyphAtlas.h"
#include "TextPicture.h"
#include "support/EngineFixture.h"

#include <algorithm>
#include <cstdlib>
#include <random>

using namespace engine;
using testing_support::EngineFixture;

namespace {

class TextLayoutTest : public EngineFixture {
protected:
    /// The drawn characters of each line, spaces left out since they draw nothing.
    static std::vector<std::string> Lines(const TextGeometry& geometry)
    {
        // Sized from LineCount and not from the quads, so a line that draws nothing still appears
        // as an empty string.
        std::vector<std::string> lines(static_cast<std::size_t>(geometry.LineCount));
        for (const GlyphQuad& quad : geometry.Quads)
            AppendUtf8(lines[static_cast<std::size_t>(quad.Line)], quad.CodePoint);
        return lines;
    }

    static float Width(std::string_view text, const TextSettings& settings)
    {
        TextSettings unbounded = settings;
        // A side of zero sets no limit, so the result is the natural width at the same font and
        // size.
        unbounded.BoxSize = {0, 0};
        return LayoutText(text, unbounded).Size().x;
    }

    /// Writes the picture where QUAMEL_TEXT_PICTURES points, for a person to look at.
    static void Keep(const TextPicture& picture, const std::string& name)
    {
        if (const char* folder = std::getenv("QUAMEL_TEXT_PICTURES"))
            picture.WritePng(std::filesystem::path(folder) / (name + ".png"));
    }
};

TEST_F(TextLayoutTest, WrappingBreaksAfterWhiteSpaceAndInsideWordsTooLongForTheLine)
{
    TextSettings settings;
    // The extra 0.01 keeps rounding from pushing the last word that should fit onto the next line.
    settings.BoxSize = {Width("Hello wonderful", settings) + 0.01F, 0};
    EXPECT_EQ(Lines(LayoutText("Hello wonderful world", settings)),
              (std::vector<std::string>{"Hellowonderful", "world"}));
    // A hyphen also allows a break after it, and it stays at the end of the upper line.
    settings.BoxSize.x = Width("Hello-wonderful-", settings) + 0.01F;
    EXPECT_EQ(Lines(LayoutText("Hello-wonderful-world", settings)),
              (std::vector<std::string>{"Hello-wonderful-", "world"}));
    // Two newlines and a br tag make three breaks, hence four lines with two empty ones between.
    EXPECT_EQ(Lines(LayoutText("one\n\n<br>two", settings)), (std::vector<std::string>{"one", "", "", "two"}));

    // With no place to break, the ten letters are split wherever the width for four runs out: 4, 4
    // and 2.
    settings.BoxSize.x = Width("mmmm", settings) + 0.01F;
    EXPECT_EQ(Lines(LayoutText("mmmmmmmmmm", settings)), (std::vector<std::string>{"mmmm", "mmmm", "mm"}));

    // The box is still four letters wide, but without wrapping the default overflow lets the line
    // run past it.
    settings.WordWrap = false;
    EXPECT_EQ(Lines(LayoutText("Hello wonderful world", settings)), (std::vector<std::string>{"Hellowonderfulworld"}));
}

TEST_F(TextLayoutTest, OverflowModesCutWhatPassesTheBox)
{
    TextSettings settings;
    settings.WordWrap = false;
    // No slack is added here, on purpose: text exactly as wide as its box must count as fitting.
    const float box = Width("Player Name", settings);
    settings.BoxSize = {box, 0};
    const char* name = "Player Name That Is Long";

    struct Case {
        TextOverflow Overflow;
        const char* Expected;
        bool Truncated;
    };
    // The ellipsis needs room of its own inside the box, so it costs the last two letters of Name
    // that plain truncation keeps.
    const Case cases[] = {
        {TextOverflow::Overflow, "PlayerNameThatIsLong", false},
        {TextOverflow::Truncate, "PlayerName", true},
        {TextOverflow::Ellipsis, "PlayerNa…", true},
    };
    for (const Case& c : cases) {
        settings.Overflow = c.Overflow;
        const TextGeometry geometry = LayoutText(name, settings);
        EXPECT_EQ(Lines(geometry), std::vector<std::string>{c.Expected});
        EXPECT_EQ(geometry.Truncated, c.Truncated);
        if (c.Overflow != TextOverflow::Overflow)
            EXPECT_LE(geometry.Size().x, box + 1e-4F);
    }
    // What fits is left alone, and a space before the ellipsis goes.
    settings.Overflow = TextOverflow::Ellipsis;
    EXPECT_EQ(Lines(LayoutText("Player Name", settings)), std::vector<std::string>{"PlayerName"});
    // The box has room for the space and the ellipsis together, so the space goes even though it
    // would fit.
    settings.BoxSize.x = Width("Player …", settings) + 0.01F;
    const TextGeometry spaced = LayoutText("Player Name", settings);
    EXPECT_EQ(Lines(spaced), std::vector<std::string>{"Player…"});
    // A space at font size 10 is close to 3 units wide.
    EXPECT_LT(spaced.Size().x, Width("Player …", settings) - 2);
}

TEST_F(TextLayoutTest, AWrappedTextTooTallForItsBoxEndsItsLastLineWithAnEllipsis)
{
    TextSettings settings;
    settings.BoxSize = {Width("Avatar with a", settings) + 0.01F, 0};
    settings.Overflow = TextOverflow::Ellipsis;
    const float lineHeight = LayoutText("A", settings).Size().y;
    // Two and a half line heights hold two whole lines; a line that would fit only in part is not
    // shown.
    settings.BoxSize.y = lineHeight * 2.5F;
    const TextGeometry geometry = LayoutText("Avatar with a very long title indeed", settings);
    ASSERT_EQ(geometry.LineCount, 2);
    EXPECT_TRUE(geometry.Truncated);
    // The ellipsis is three bytes in UTF-8, so the last three bytes are the whole character.
    EXPECT_EQ(Lines(geometry).back().substr(Lines(geometry).back().size() - 3), "…");
    // The box is centred on the origin, so its lower edge lies at minus half its height.
    EXPECT_GE(geometry.Min.y, -settings.BoxSize.y / 2 - 1e-4F);

    // Unwrapped, each line too wide ends in one ellipsis, and so does the last line to fit when it is also too wide.
    settings.WordWrap = false;
    // The newline gives two lines without wrapping, and each is wider than the box, so each is cut
    // on its own.
    const char* twoLines = "Avatar with a very long title\nand a second line that is long";
    const std::vector<std::string> both = Lines(LayoutText(twoLines, settings));
    ASSERT_EQ(both.size(), 2U);
    EXPECT_EQ(both.front(), "Avatarwith…");
    // The first ellipsis found must also be the one at the end, which rules out a second one
    // earlier in the line.
    EXPECT_TRUE(both.back().ends_with("…") && both.back().find("…") == both.back().size() - 3) << both.back();
    // Now only the first line fits. It is cut for its width and also because text follows below,
    // yet it may get just one ellipsis.
    settings.BoxSize.y = lineHeight * 1.5F;
    EXPECT_EQ(Lines(LayoutText(twoLines, settings)), std::vector<std::string>{"Avatarwith…"});
    settings.WordWrap = true;

    // A box lower than one line still shows the first.
    settings.BoxSize.y = lineHeight / 4;
    EXPECT_EQ(LayoutText("Avatar with a very long title", settings).LineCount, 1);
}

TEST_F(TextLayoutTest, AlignmentPlacesTheLinesInTheBox)
{
    TextSettings settings;
    // Around the origin this puts the edges at -20 and 20 across and at -15 and 15 up, with y
    // growing upwards.
    settings.BoxSize = {40, 30};
    struct Case {
        HorizontalAlignment Horizontal;
        VerticalAlignment Vertical;
        glm::vec2 Anchor;
    };
    // Anchor: which edge of the text meets which edge of the box (-1 low, 0 centred, 1 high).
    const Case cases[] = {
        {HorizontalAlignment::Left, VerticalAlignment::Top, {-1, 1}},
        {HorizontalAlignment::Center, VerticalAlignment::Middle, {0, 0}},
        {HorizontalAlignment::Right, VerticalAlignment::Bottom, {1, -1}},
    };
    for (const Case& c : cases) {
        settings.Alignment = c.Horizontal;
        settings.Vertical = c.Vertical;
        const TextGeometry geometry = LayoutText("Mute\nVolume", settings);
        const glm::vec2 half = settings.BoxSize / 2.0F;
        const glm::vec2 centre = (geometry.Min + geometry.Max) / 2.0F;
        for (int axis = 0; axis < 2; ++axis) {
            // An anchor of -1 or 1 compares one edge of the text with the same edge of the box; 0
            // compares the middle of the text with the origin.
            if (c.Anchor[axis] < 0)
                EXPECT_NEAR(geometry.Min[axis], -half[axis], 1e-3F);
            else if (c.Anchor[axis] > 0)
                EXPECT_NEAR(geometry.Max[axis], half[axis], 1e-3F);
            else
                EXPECT_NEAR(centre[axis], 0, 1e-3F);
        }
    }
    // Midline centres the drawn glyphs rather than the line heights.
    settings.Vertical = VerticalAlignment::Midline;
    const TextGeometry geometry = LayoutText("xo", settings);
    float low = 1e9F;
    float high = -1e9F;
    // Corner 0 is at the bottom and corner 2 at the top. If the quads reach equally far above and
    // below the origin, low and high add up to zero.
    for (const GlyphQuad& quad : geometry.Quads) {
        low = std::min(low, quad.Corners[0].y);
        high = std::max(high, quad.Corners[2].y);
    }
    EXPECT_NEAR(low + high, 0, 1e-3F);
}

TEST_F(TextLayoutTest, ThreeDTextIsATenthOfAMetreToTheEmForEachUnitOfFontSize)
{
    TextSettings settings;
    settings.FontSize = 3;
    // Font size 3 times 0.1 makes an em 0.3 units, the factor in the checks below.
    settings.UnitsPerFontSize = 0.1F;
    FontFace& inter = *Font::Default()->PrimaryFace(FontStyle{});
    const TextGeometry line = LayoutText("H", settings);
    EXPECT_NEAR(line.Size().y, (inter.Ascender() - inter.Descender()) * 0.3F, 1e-4F);
    // The H's field reaches one spread past its outline: take that off and its height is Inter's cap height.
    const GlyphQuad h = LayoutText("H", settings).Quads.at(0);
    // The spread is taken off twice, once for the top and once for the bottom. What remains should
    // be 0.727 * 0.3, about 0.218.
    EXPECT_NEAR(h.Corners[2].y - h.Corners[0].y - 2 * GlyphAtlas::SpreadEm * 0.3F, 0.727F * 0.3F, 0.01F);

    // The quad halves as a whole, its spread included, so the spread needs no correction here.
    const GlyphQuad half = LayoutText("<size=50%>H", settings).Quads.at(0);
    EXPECT_NEAR(half.Corners[2].y - half.Corners[0].y, (h.Corners[2].y - h.Corners[0].y) / 2, 1e-4F);
}

TEST_F(TextLayoutTest, StylesReachTheQuads)
{
    TextSettings settings;
    settings.Color = {1, 1, 1, 0.5F};
    const TextGeometry geometry = LayoutText("<color=#FF0000>r</color>w<b>b</b><i>i</i>", settings);
    ASSERT_EQ(geometry.Quads.size(), 4U);
    // The tag sets only red, green and blue; the alpha of 0.5 comes from the settings.
    EXPECT_EQ(geometry.Quads[0].Color, glm::vec4(1, 0, 0, 0.5F));
    EXPECT_EQ(geometry.Quads[1].Color, settings.Color);
    // Inter has a bold and an italic of its own, so nothing is drawn on top.
    EXPECT_EQ(geometry.Quads[2].Dilate, 0);
    // Corners 0 and 3 are the lower and upper ends of the left side, so an equal x means that the
    // quad itself isn't slanted.
    EXPECT_EQ(geometry.Quads[3].Corners[3].x, geometry.Quads[3].Corners[0].x);

    // A family with neither a bold nor an italic thickens and leans its regular glyphs.
    settings.Font = std::make_shared<Font>(std::vector<std::string>{"DejaVu Math TeX Gyre"});
    // Guards the checks below: if a bold face turned up for this family, nothing would need
    // thickening.
    ASSERT_FALSE(settings.Font->FaceFor(U'b', FontStyle{true, true})->IsBold());
    const TextGeometry drawn = LayoutText("<b>b</b><i>i</i>", settings);
    ASSERT_EQ(drawn.Quads.size(), 2U);
    EXPECT_GT(drawn.Quads[0].Dilate, 0);
    // The two effects are separate: an italic only leans, and its weight stays as it was.
    EXPECT_EQ(drawn.Quads[1].Dilate, 0);
    EXPECT_GT(drawn.Quads[1].Corners[3].x, drawn.Quads[1].Corners[0].x);
}

TEST_F(TextLayoutTest, TheFieldsDrawCrispTextSmallAndLarge)
{
    TextSettings settings;
    settings.FontSize = 1;
    const std::string text = "Jump ✓ ✕ ▸ ▾ ● ○ › · … ×";
    // From 12 to 240 pixels to the em, the edges stay about a pixel wide, so the share of soft pixels falls as the
    // glyphs grow; a blurred or blocky field would not.
    double previous = 1;
    for (const float pixelsPerEm : {12.0F, 48.0F, 240.0F}) {
        const TextGeometry geometry = LayoutText(text, settings);
        // Eight extra pixels leave a margin around the text, so edge pixels aren't cut off at the
        // border of the picture.
        const int width = static_cast<int>(geometry.Size().x * pixelsPerEm) + 8;
        const int height = static_cast<int>(geometry.Size().y * pixelsPerEm) + 8;
        const TextPicture picture = TextPicture::Draw(geometry, GlyphAtlas::Shared(), width, height, pixelsPerEm);
        Keep(picture, "crisp-" + std::to_string(static_cast<int>(pixelsPerEm)));
        const double soft = picture.SoftShare();
        EXPECT_LT(soft, previous) << pixelsPerEm;
        previous = soft;
    }
    // After the loop this holds the share at 240 pixels to the em, the largest size.
    EXPECT_LT(previous, 0.08);
}

TEST_F(TextLayoutTest, MalformedMarkupInTightBoxesLaysOutWithoutFailing)
{
    // The high bytes are those of the tick and the ellipsis plus one that is never valid in UTF-8.
    // Picked one at a time, they mostly form broken sequences.
    const std::string alphabet = "<>/=#% bcolrsizeaphn0189.\n\xff\xe2\x9c\x93\xe2\x80\xa6-";
    std::mt19937 random(11);
    TextSettings settings;
    for (int round = 0; round < 300; ++round) {
        std::string markup;
        const int length = static_cast<int>(random() % 40);
        for (int i = 0; i < length; ++i)
            markup.push_back(alphabet[random() % alphabet.size()]);
        // Sides run from 0 to 39 and from 0 to 29, so some boxes have no limit on a side and
        // others are narrower than a single glyph.
        settings.BoxSize = {static_cast<float>(random() % 40), static_cast<float>(random() % 30)};
        settings.WordWrap = random() % 2 == 0;
        // Covers the values 0 to 2; a mode with a higher value would not be reached without
        // raising the modulus.
        settings.Overflow = static_cast<TextOverflow>(random() % 3);
        const TextGeometry geometry = LayoutText(markup, settings);
        // Two opposite corners are enough to show a division by zero or an undefined scale that
        // spread into the positions.
        for (const GlyphQuad& quad : geometry.Quads)
            ASSERT_TRUE(std::isfinite(quad.Corners[0].x) && std::isfinite(quad.Corners[2].y)) << markup;
    }
}

} // namespace
