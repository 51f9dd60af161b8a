/*
 * Places elements on the fixture's canvas, runs frames with Step and checks what comes out: the
 * mesh with its version and materials, text quads, hits and rendered pixels. Step has to come
 * between a change and a look at the mesh, while rects can be read straight away. Layout is in
 * canvas units with y up, and mesh positions are those units times Panel->Scale, 0.01.
 */
#include "Canvas/CanvasGroup.h"
#include "Canvas/Image.h"
#include "Canvas/Label.h"
#include "Canvas/RectMask.h"
#include "Render/Mesh.h"
#include "Render/Texture.h"
#include "engine/Canvas/CanvasFixture.h"

#include <algorithm>

using namespace engine;
using namespace engine::ui;

namespace {

class CanvasTest : public canvas_test::CanvasFixture {
protected:
    /// The share of the picture's pixels in a box (fractions of the picture, rows bottom up) that are red.
    static double RedShare(const ReadbackResult& pixels, glm::vec2 from, glm::vec2 to)
    {
        // Box edges are cut to whole pixels and the upper ones are left out: 0.08 to 0.3 of 256
        // covers columns 20 to 75. An empty box gives 0.
        int red = 0;
        int all = 0;
        for (int y = static_cast<int>(from.y * pixels.Height); y < static_cast<int>(to.y * pixels.Height); ++y)
            for (int x = static_cast<int>(from.x * pixels.Width); x < static_cast<int>(to.x * pixels.Width); ++x) {
                const glm::ivec4 p = Pixel(pixels, x, y);
                red += p.r > 200 && p.g < 60 ? 1 : 0;
                ++all;
            }
        return all ? static_cast<double>(red) / all : 0;
    }
};

struct RectCase {
    const char* Name;
    glm::vec2 AnchorMin, AnchorMax, Pivot, SizeDelta, AnchoredPosition;
    UiRect Expected;
};

TEST_F(CanvasTest, RectsFollowTheirAnchorsPivotAndOffsets)
{
    const UiRect parent{{-100, -50}, {100, 50}};
    // The size is the anchors' span plus SizeDelta, and the pivot sits at the anchor point plus
    // the offset. Top left corner: (-100, 50) plus (5, -5) puts the pivot at (-95, 45), and 40 by
    // 20 reaches right and down to (-55, 25). Stretched: 200 - 20 is 180 wide, from -90 to 90.
    const RectCase cases[] = {
        {"centred", {0.5F, 0.5F}, {0.5F, 0.5F}, {0.5F, 0.5F}, {40, 20}, {0, 0}, {{-20, -10}, {20, 10}}},
        {"top left corner", {0, 1}, {0, 1}, {0, 1}, {40, 20}, {5, -5}, {{-95, 25}, {-55, 45}}},
        {"stretched with inset", {0, 0}, {1, 1}, {0.5F, 0.5F}, {-20, -10}, {0, 0}, {{-90, -45}, {90, 45}}},
        {"bottom strip", {0, 0}, {1, 0}, {0.5F, 0}, {0, 30}, {0, 0}, {{-100, -50}, {100, -20}}},
        {"right pivot", {1, 0.5F}, {1, 0.5F}, {1, 0.5F}, {10, 10}, {0, 0}, {{90, -5}, {100, 5}}},
    };
    for (const RectCase& c : cases) {
        RectTransform& rect = Element(c.Name);
        rect.AnchorMin = c.AnchorMin;
        rect.AnchorMax = c.AnchorMax;
        rect.Pivot = c.Pivot;
        rect.SizeDelta = c.SizeDelta;
        rect.AnchoredPosition = c.AnchoredPosition;
        EXPECT_EQ(rect.RectIn(parent), c.Expected) << c.Name;
        EXPECT_EQ(rect.CanvasRect(), c.Expected) << c.Name;
    }

    // A child's rect is placed in its parent's, not the canvas's.
    RectTransform& outer = Element("outer", nullptr, {0, 0}, {50, 50});
    // Outer covers (-100, -50) to (-50, 0), so inner's top right corner is pinned at (-50, 0).
    RectTransform& inner = Element("inner", &outer.Object(), {1, 1}, {10, 10});
    EXPECT_EQ(inner.CanvasRect(), (UiRect{{-60, -10}, {-50, 0}}));
}

TEST_F(CanvasTest, APanelReadsUprightAndTheRightWayRoundFromTheFront)
{
    auto& corner = Element("Corner", nullptr, {0, 1}, {60, 40}).Object().AddComponent<ui::Image>();
    corner.Color = {1, 0, 0, 1};
    RectTransform& textRect = Element("Text", nullptr, {1, 0.5F}, {90, 90});
    auto& label = textRect.Object().AddComponent<Label>();
    label.Text = "F";
    label.FontSize = 80;
    label.Alignment = HorizontalAlignment::Center;
    label.Vertical = VerticalAlignment::Midline;

    // At 2 m a 60 degree view reaches 1.155 m to each side. The corner image spans -1 to -0.4 m
    // across and 0.1 to 0.5 m up, about 0.07 to 0.33 and 0.54 to 0.72 of the picture, so the first
    // box below lies inside it.
    Camera& camera = MakeCamera({0, 0, -2}, {0, 0, 1}, 60);
    Step();
    const ReadbackResult pixels = Render(camera, "canvas-panel", 256, 256);

    // The red image is anchored to the top left corner; mirrored or upside down it would land elsewhere.
    EXPECT_GT(RedShare(pixels, {0.08F, 0.6F}, {0.3F, 0.7F}), 0.9);
    EXPECT_LT(RedShare(pixels, {0.7F, 0.3F}, {0.95F, 0.7F}), 0.01);
    EXPECT_LT(RedShare(pixels, {0.08F, 0.3F}, {0.3F, 0.4F}), 0.01);

    // The F in the right half: its stem on the left, its long arm on top, its edges a pixel or two wide.
    glm::ivec2 min(pixels.Width);
    // Both bounds start outside the picture, so with no lit pixel max.x stays below min.x and the
    // assertion after the scan ends the test.
    glm::ivec2 max(-1);
    const auto level = [&](int x, int y) { return Pixel(pixels, x, y).g; };
    for (int y = 0; y < pixels.Height; ++y)
        for (int x = pixels.Width / 2; x < pixels.Width; ++x)
            if (level(x, y) > 128) {
                min = glm::min(min, glm::ivec2(x, y));
                max = glm::max(max, glm::ivec2(x, y));
            }
    ASSERT_GT(max.x, min.x);
    const auto sum = [&](glm::ivec2 from, glm::ivec2 to) {
        long total = 0;
        for (int y = from.y; y <= to.y; ++y)
            for (int x = from.x; x <= to.x; ++x)
                total += level(x, y);
        return total;
    };
    const glm::ivec2 size = max - min + 1;
    EXPECT_GT(sum(min, {min.x + size.x / 3, max.y}), 2 * sum({max.x - size.x / 3, min.y}, max));
    EXPECT_GT(sum({min.x, max.y - size.y / 4}, max), 2 * sum(min, {max.x, min.y + size.y / 4}));
    const int middle = (min.y + max.y) / 2;
    // Counts half-lit pixels from two outside the stem's left edge to four inside; a blurred glyph
    // would spread over more than two.
    int soft = 0;
    for (int x = min.x - 2; x <= min.x + 4; ++x)
        soft += level(x, middle) > 25 && level(x, middle) < 230 ? 1 : 0;
    EXPECT_LE(soft, 2);
}

TEST_F(CanvasTest, TheMeshIsRebuiltOnlyWhenSomethingChanges)
{
    auto& back = Element("Back").Object().AddComponent<ui::Image>();
    auto& label = Element("Label").Object().AddComponent<Label>();
    label.Text = "Hi";
    Step();
    const std::shared_ptr<Mesh>& mesh = Panel->Mesh();
    EXPECT_EQ(Panel->Object().Layer(), Layers::UI);
    ASSERT_EQ(mesh->SubMeshCount(), 2U);
    EXPECT_EQ(Panel->Renderer()->Materials[0], Panel->ImageMaterial());
    EXPECT_EQ(Panel->Renderer()->Materials[1], Panel->TextMaterial());

    const std::uint64_t idle = mesh->Version();
    Step(1.0 / 72, 3);
    EXPECT_EQ(mesh->Version(), idle);

    back.Color = {0, 1, 0, 1};
    Step();
    EXPECT_GT(mesh->Version(), idle);
    const std::uint64_t recoloured = mesh->Version();
    // Each version is compared with the one just before, so the recolouring and the new text must
    // each cause a rebuild of their own.
    label.Text = "Hello";
    Step();
    EXPECT_GT(mesh->Version(), recoloured);
    EXPECT_EQ(label.Geometry().Quads.size(), 5U);

    // A hidden element leaves the mesh, and the canvas with nothing left draws nothing.
    back.Object().SetActive(false);
    // The image went by deactivating its object, the label goes by disabling its component; both
    // ways must empty the mesh.
    label.SetEnabled(false);
    Step();
    EXPECT_TRUE(mesh->Indices.empty());
    EXPECT_TRUE(Panel->Renderer()->Materials.empty());
}

TEST_F(CanvasTest, GroupsFadeTheirWholeSubtree)
{
    RectTransform& outer = Element("Outer");
    auto& group = outer.Object().AddComponent<CanvasGroup>();
    group.Alpha = 0.5F;
    auto& inner = Element("Inner", &outer.Object());
    auto& innerGroup = inner.Object().AddComponent<CanvasGroup>();
    innerGroup.Alpha = 0.5F;
    innerGroup.BlocksRaycasts = false;
    inner.Object().AddComponent<ui::Image>();
    Step();
    ASSERT_EQ(Panel->Mesh()->Colors.size(), 4U);
    // Outer has no graphic, so the four colours are Inner's, and nested alphas multiply: 0.5 *
    // 0.5.
    EXPECT_FLOAT_EQ(Panel->Mesh()->Colors[0].a, 0.25F);
    const CanvasGroup::Effect effect = CanvasGroup::Resolve(inner.Object());
    // One group in the chain is enough to stop raycasts, while Interactable, changed by neither
    // group, stays true.
    EXPECT_FALSE(effect.BlocksRaycasts);
    EXPECT_TRUE(effect.Interactable);

    group.Alpha = 0;
    Step();
    EXPECT_TRUE(Panel->Mesh()->Indices.empty());
}

TEST_F(CanvasTest, SlicedImagesKeepTheirCornersAndMasksCutTheirChildren)
{
    auto texture = std::make_shared<Texture>(32, 32);
    RectTransform& frame = Element("Frame", nullptr, glm::vec2(0.5F), {100, 60});
    auto& image = frame.Object().AddComponent<ui::Image>();
    image.Texture = texture;
    image.Type = ImageType::Sliced;
    image.Border = glm::vec4(8);
    image.PixelsPerUnit = 0.5F;
    Step();
    const Mesh& mesh = *Panel->Mesh();
    ASSERT_EQ(mesh.Positions.size(), 9U * 4);
    // The bottom-left corner is 16 units wide (8 texels at half a texel a unit) and samples the texture's corner.
    EXPECT_NEAR(mesh.Positions[1].x - mesh.Positions[0].x, 16 * Panel->Scale, 1e-5);
    // The border is 8 of the texture's 32 texels, whatever size the corner is drawn at.
    EXPECT_NEAR(mesh.Uv0[2].x, 0.25F, 1e-5);

    frame.Object().SetActive(false);
    RectTransform& viewport = Element("Viewport", nullptr, glm::vec2(0.5F), {100, 40});
    viewport.Object().AddComponent<RectMask>();
    // Content spans y -30 to 70 and the viewport -20 to 20. The cut raises the lower edge by 10 of
    // 100 units, so its texture coordinate must move to 0.1; left at 0, the picture would be
    // squeezed into the opening.
    auto& content = Element("Content", &viewport.Object(), glm::vec2(0.5F), {40, 100}, {0, 20});
    content.Object().AddComponent<ui::Image>();
    Step();
    const Mesh& cut = *Panel->Mesh();
    ASSERT_EQ(cut.Positions.size(), 4U);
    const auto [low, high] = std::minmax_element(cut.Positions.begin(), cut.Positions.end(),
                                                 [](glm::vec3 a, glm::vec3 b) { return a.y < b.y; });
    EXPECT_NEAR(low->y, -20 * Panel->Scale, 1e-5);
    EXPECT_NEAR(high->y, 20 * Panel->Scale, 1e-5);
    EXPECT_NEAR(cut.Uv0[0].y, 0.1F, 1e-5);
}

TEST_F(CanvasTest, AnElementsScaleGrowsItAndItsChildrenAboutItsPivotAsDrawnAndAsHit)
{
    // A card pivoted at its bottom left corner, with a badge at its right edge.
    RectTransform& card = Element("Card", nullptr, glm::vec2(0.5F), {40, 20});
    // Element put the pivot on the anchor, the canvas centre. Moving it to the card's corner makes
    // the card grow right and up from (0, 0) instead of outward from its middle.
    card.Pivot = {0, 0};
    card.Object().AddComponent<ui::Image>();
    RectTransform& badge = Element("Badge", &card.Object(), {1, 0.5F}, {10, 10});
    badge.Object().AddComponent<ui::Image>();
    card.Transform().SetLocalScale({2, 1.5F, 1});
    Step();

    // Unscaled the card spans 0..40 by 0..20 and the badge 30..40 by 5..15.
    const Mesh& mesh = *Panel->Mesh();
    ASSERT_EQ(mesh.Positions.size(), 8U);
    // Vertices 0 to 3 are the card's and 4 to 7 the badge's, bottom left first and top right
    // third. Scaled by 2 and 1.5 about the card's corner, the badge spans 60..80 by 7.5..22.5.
    const auto corner = [&](std::size_t at) { return glm::vec2(mesh.Positions[at]) / Panel->Scale; };
    EXPECT_NEAR(corner(2).x, 80, 1e-3);
    EXPECT_NEAR(corner(2).y, 30, 1e-3);
    EXPECT_NEAR(corner(4).x, 60, 1e-3);
    EXPECT_NEAR(corner(6).y, 22.5F, 1e-3);
    // The first point is on the badge, which wins over the card beneath it; the second is past the
    // card's scaled edge at 80; the third is on the card, above the badge's top at 22.5.
    EXPECT_EQ(Panel->ElementAt({70, 20}), &badge.Object());
    EXPECT_EQ(Panel->ElementAt({85, 10}), nullptr);
    EXPECT_EQ(Panel->ElementAt({60, 28}), &card.Object());
    // The layout itself does not see the scale.
    EXPECT_EQ(card.CanvasRect(), (UiRect{{0, 0}, {40, 20}}));
}

TEST_F(CanvasTest, TextFromOtherPeopleShowsItsTagsAsWritten)
{
    auto& label = Element("Name").Object().AddComponent<Label>();
    label.Text = "<b>x</b>";
    label.RichText = false;
    Step();
    // With rich text off, the eight characters of the string get a quad each; with it on, the tags
    // vanish and x alone is left.
    EXPECT_EQ(label.Geometry().Quads.size(), 8U);
    label.RichText = true;
    Step();
    EXPECT_EQ(label.Geometry().Quads.size(), 1U);
}

} // namespace
