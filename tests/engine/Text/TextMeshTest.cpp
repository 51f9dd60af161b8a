#include "Text/TextMesh.h"
#include "Render/Material.h"
#include "Render/Mesh.h"
#include "engine/Render/RenderFixture.h"
#include "support/AllocationCounter.h"

#include <algorithm>

using namespace engine;

namespace {

constexpr int PictureSize = 512;

/// Grey levels of a read-back picture, and where the ink of the text is.
struct Ink {
    ReadbackResult Pixels;
    glm::ivec2 Min{PictureSize};
    glm::ivec2 Max{-1};

    explicit Ink(ReadbackResult pixels)
        : Pixels(std::move(pixels))
    {
        for (int y = 0; y < Pixels.Height; ++y)
            for (int x = 0; x < Pixels.Width; ++x)
                if (Level(x, y) > 128) {
                    Min = glm::min(Min, glm::ivec2(x, y));
                    Max = glm::max(Max, glm::ivec2(x, y));
                }
    }
    /// 0 to 255 of the green channel; rows run bottom up.
    int Level(int x, int y) const
    {
        return Pixels
            .Rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(Pixels.Width) + static_cast<std::size_t>(x))
                      * 4
                  + 1];
    }
    long Sum(glm::ivec2 from, glm::ivec2 to) const
    {
        long sum = 0;
        for (int y = from.y; y <= to.y; ++y)
            for (int x = from.x; x <= to.x; ++x)
                sum += Level(x, y);
        return sum;
    }
    /// Pixels between a tenth and nine tenths of full along the row, where the ink starts.
    int LeftEdgeWidth(int y) const
    {
        int soft = 0;
        for (int x = 0; x < Pixels.Width && Level(x, y) < 230; ++x)
            if (Level(x, y) > 25)
                ++soft;
        return soft;
    }
};

class TextMeshTest : public render_test::RenderFixture {
protected:
    TextMesh& MakeText(const std::string& text, float fontSize)
    {
        auto& object = World().Create("Text");
        auto& mesh = object.AddComponent<TextMesh>();
        mesh.Text = text;
        mesh.FontSize = fontSize;
        mesh.Alignment = HorizontalAlignment::Center;
        mesh.Vertical = VerticalAlignment::Middle;
        return mesh;
    }

    /// The view 2 m in front of the text, looking along +z: 60 degrees span 2.31 m at the text.
    ReadbackResult Look(const std::string& sample, glm::vec3 from = {0, 0, -2}, glm::vec3 forward = {0, 0, 1})
    {
        Step();
        return Render(MakeCamera(from, forward), sample, PictureSize, PictureSize);
    }

    static float PixelsPerMetre() { return PictureSize / (2 * 2 * std::tan(glm::radians(30.0F))); }
};

TEST_F(TextMeshTest, TextIsCrispAtEverySizeAndReadsTheRightWayRound)
{
    for (const float fontSize : {0.8F, 8.0F}) {
        TextMesh& text = MakeText("F", fontSize);
        const Ink ink(Look("text-F-" + std::to_string(static_cast<int>(fontSize * 10))));
        ASSERT_GT(ink.Max.x, ink.Min.x) << fontSize;
        const glm::ivec2 size = ink.Max - ink.Min + 1;

        // An F has its stem on the left and its long arm on top; seen mirrored or upside down it would not.
        const int third = std::max(size.x / 3, 1);
        EXPECT_GT(ink.Sum(ink.Min, {ink.Min.x + third - 1, ink.Max.y}),
                  2 * ink.Sum({ink.Max.x - third + 1, ink.Min.y}, ink.Max));
        const int quarter = std::max(size.y / 4, 1);
        EXPECT_GT(ink.Sum({ink.Min.x, ink.Max.y - quarter + 1}, ink.Max),
                  2 * ink.Sum(ink.Min, {ink.Max.x, ink.Min.y + quarter - 1}));

        // Inter's capitals are 0.727 em high, and an em is a tenth of a metre for each unit of font size.
        EXPECT_NEAR(size.y, 0.727F * 0.1F * fontSize * PixelsPerMetre(), 2.5F) << fontSize;
        // The edge of the stem is a pixel or two wide, small or large: crisp, not blurred.
        EXPECT_LE(ink.LeftEdgeWidth((ink.Min.y + ink.Max.y) / 2), 2) << fontSize;
        Destroy(&text.Object());
    }
}

TEST_F(TextMeshTest, TheOutlineSurroundsTheGlyphsAndTagsColourThem)
{
    MakeQuad({0, 0, 0.5F}, {0.5F, 0.5F, 0.5F, 1}, 3);
    TextMesh& text = MakeText("<color=#FF0000>I</color>I", 8);
    text.OutlineWidth = 1;
    const auto pixels = Look("text-outline");
    const Ink ink(pixels);
    const int middle = (ink.Min.y + ink.Max.y) / 2;
    // Left to right along the middle: grey, the black outline, the red stem, ... the white stem, black, grey.
    std::vector<glm::ivec4> row;
    for (int x = 0; x < pixels.Width; ++x)
        row.push_back(Pixel(pixels, x, middle));
    const auto red = std::find_if(row.begin(), row.end(), [](glm::ivec4 c) { return c.r > 200 && c.g < 60; });
    const auto white = std::find_if(row.begin(), row.end(), [](glm::ivec4 c) { return c.r > 200 && c.g > 200; });
    ASSERT_NE(red, row.end());
    ASSERT_NE(white, row.end());
    EXPECT_LT(red, white);
    const auto black = std::find_if(row.begin(), row.end(), [](glm::ivec4 c) { return c.r < 30 && c.g < 30; });
    EXPECT_LT(black, red);
    EXPECT_THAT(row.front(), render_test::RgbNear(glm::ivec4(128, 128, 128, 255), 6));
    // The outline of full width reaches 0.2 em, 0.16 m at font size 8: some 35 pixels of black.
    EXPECT_NEAR(red - black, TextMesh::FullOutlineEm * 0.8F * PixelsPerMetre(), 3);
}

TEST_F(TextMeshTest, TheBackIsHiddenUntilCullingIsTurnedOff)
{
    TextMesh& text = MakeText("F", 8);
    const auto behind = [&] { return Ink(Look("", {0, 0, 2}, {0, 0, -1})).Max.x; };
    EXPECT_EQ(behind(), -1);
    ASSERT_TRUE(text.Material()->HasProperty("_CullMode"));
    text.Material()->SetFloat("_CullMode", RenderState::CullOff);
    EXPECT_GT(behind(), 0);
}

TEST_F(TextMeshTest, ANewTextOrColourReachesTheMesh)
{
    TextMesh& text = MakeText("ab", 1);
    Step();
    const std::uint64_t version = text.Mesh()->Version();
    EXPECT_EQ(text.Mesh()->Positions.size(), 8U);
    Step();
    EXPECT_EQ(text.Mesh()->Version(), version);

    text.Color = {1, 0, 0, 0.5F};
    Step();
    EXPECT_GT(text.Mesh()->Version(), version);
    EXPECT_EQ(text.Mesh()->Colors.front(), glm::vec4(1, 0, 0, 0.5F));

    text.Text = "abc";
    Step();
    EXPECT_EQ(text.Mesh()->Positions.size(), 12U);

    text.SetEnabled(false);
    EXPECT_FALSE(text.Renderer()->Enabled());
}

} // namespace

namespace {

TEST_F(TextMeshTest, EveryMenuSymbolDrawsItsOwnShape)
{
    // A character no font has draws the primary face's empty box; each symbol must draw something else.
    const auto inkOf = [&](const std::string& symbol) {
        TextMesh& text = MakeText(symbol, 6);
        const Ink ink(Look(""));
        Destroy(&text.Object());
        return ink.Sum({0, 0}, {PictureSize - 1, PictureSize - 1});
    };
    const long missing = inkOf("\xEE\x80\x80");
    ASSERT_GT(missing, 0);
    for (const char* symbol : {"✓", "✕", "▸", "▾", "●", "○", "›", "·", "…", "×"}) {
        const long ink = inkOf(symbol);
        EXPECT_GT(ink, 0) << symbol;
        EXPECT_GT(std::abs(ink - missing), missing / 20) << symbol;
    }
}

TEST_F(TextMeshTest, LabelsAsTheMenusUseThem)
{
    // Not a check of its own: a picture of a name badge, an emote label and a menu row to look at.
    MakeQuad({0, 0, 0.5F}, {0.3F, 0.45F, 0.6F, 1}, 3);
    TextMesh& badge = MakeText("Player Name", 1.4F);
    badge.Color = {0.93F, 0.96F, 1, 1};
    badge.OutlineWidth = 0.16F;
    badge.OutlineColor = {0, 0, 0, 230 / 255.0F};
    badge.BoxSize = {6, 1};
    badge.Transform().SetLocalPosition({0, 0.5F, 0});
    TextMesh& emote = MakeText("<b>Thumbs Up</b>", 3);
    emote.Color = {1, 0.93F, 0.42F, 1};
    emote.OutlineWidth = 0.22F;
    emote.OutlineColor = {0, 0, 0, 220 / 255.0F};
    emote.BoxSize = {4.5F, 1.1F};
    TextMesh& row = MakeText("✓ Mute  ✕ Kick  ▸ More  ▾ <color=#9AA0AA><size=60%>Less…</size></color>", 1);
    row.Transform().SetLocalPosition({0, -0.5F, 0});
    EXPECT_GT(Ink(Look("text-labels")).Max.x, 0);
}

} // namespace

namespace {

class IdleTextTest : public testing_support::EngineFixture {};

TEST_F(IdleTextTest, TextsThatDoNotChangeCostNoAllocationsAndNoMaterialChanges)
{
    std::vector<TextMesh*> texts;
    for (const char* label : {"Player", "<b>Wave</b>", "✓ Mute"}) {
        auto& text = World().Create(label).AddComponent<TextMesh>();
        text.Text = label;
        text.OutlineWidth = 0.2F;
        texts.push_back(&text);
    }
    Step(1.0 / 72, 3);
    const std::uint64_t material = texts[0]->Material()->Version();
    if (!testing_support::AllocationCounter::Available())
        GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
    testing_support::AllocationCounter::Start();
    Step(1.0 / 72, 50);
    EXPECT_EQ(testing_support::AllocationCounter::Stop(), 0);
    EXPECT_EQ(texts[0]->Material()->Version(), material);
}

} // namespace
