/*
 * Checks the way from a character to its picture: a Font picks the face that has the glyph,
 * MakeDistanceField turns coverage into distances, and a GlyphAtlas stores the fields. The font
 * tests cover the listed order of families, the search beyond that list and missing families. The
 * atlas tests read single texels back through the rectangle an AtlasGlyph gives. The distance
 * field test builds its coverage by hand and needs no font, so it runs without the engine fixture.
 */
#include "Text/Font.h"
#include "Text/DistanceField.h"
#include "Text/GlyphAtlas.h"
#include "support/EngineFixture.h"

#include <algorithm>

using namespace engine;
using testing_support::EngineFixture;

namespace {

class FontTest : public EngineFixture {};

TEST_F(FontTest, EveryMenuSymbolHasAFaceThatDrawsIt)
{
    // Inter lacks the cross and the triangles; the fallback must draw them rather than Inter's empty box.
    struct Case {
        char32_t CodePoint;
        const char* Family;
    };
    const Case cases[] = {
        {U'✓', "Inter"}, {U'✕', "DejaVu Sans"}, {U'▸', "DejaVu Sans"}, {U'▾', "DejaVu Sans"},
        {U'●', "Inter"}, {U'○', "Inter"},       {U'›', "Inter"},       {U'·', "Inter"},
        {U'…', "Inter"}, {U'×', "Inter"},       {U'A', "Inter"},       {U'—', "Inter"},
    };
    Font& font = *Font::Default();
    // The second style is bold, so a fallback face has to match the weight as well as hold the
    // glyph.
    for (const FontStyle style : {FontStyle{}, FontStyle{true, false}}) {
        for (const Case& c : cases) {
            FontFace* face = font.FaceFor(c.CodePoint, style);
            ASSERT_NE(face, nullptr);
            EXPECT_TRUE(face->HasGlyph(c.CodePoint)) << static_cast<std::uint32_t>(c.CodePoint);
            EXPECT_EQ(face->Family(), c.Family) << static_cast<std::uint32_t>(c.CodePoint);
            EXPECT_EQ(face->IsBold(), style.Bold) << face->File();
        }
    }
}

TEST_F(FontTest, ACharacterThatNoListedFamilyHasIsFoundAmongTheInstalledFonts)
{
    // With only Inter listed, no listed family can supply the triangle, so the face has to come
    // from outside the list.
    Font font({"Inter"});
    FontFace* face = font.FaceFor(U'▸', FontStyle{});
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(face->HasGlyph(U'▸'));
    EXPECT_NE(face->Family(), "Inter");
}

TEST_F(FontTest, AMissingFamilyIsSkippedWithAWarning)
{
    Font font({"No Such Family 7f3a", "DejaVu Sans"});
    EXPECT_EQ(font.PrimaryFace(FontStyle{})->Family(), "DejaVu Sans");
    // The missing family also drops out of the list itself, which leaves the second name as the
    // primary one.
    EXPECT_EQ(font.Families(), std::vector<std::string>{"DejaVu Sans"});
    EXPECT_TRUE(Logged("\"No Such Family 7f3a\" is not installed"));
}

TEST_F(FontTest, AGlyphFieldIsHighInsideAndLowOutside)
{
    GlyphAtlas atlas;
    FontFace& face = *Font::Default()->PrimaryFace(FontStyle{});
    const AtlasGlyph& glyph = atlas.Glyph(face, face.GlyphIndex(U'l'));
    ASSERT_FALSE(glyph.Empty);
    // The field reaches the spread beyond the outline on every side.
    const glm::ivec2 size = glyph.PixelMax - glyph.PixelMin;
    EXPECT_GE(size.x, 2 * GlyphAtlas::SpreadPixels);
    // The letter l is a plain stem, so the middle of its rectangle lies on ink. A letter with a
    // hollow middle, such as o, would fail the check for a high value.
    const glm::ivec2 centre = (glyph.PixelMin + glyph.PixelMax) / 2;
    EXPECT_GT(atlas.At(centre.x, centre.y), 128);
    EXPECT_LT(atlas.At(glyph.PixelMin.x, centre.y), 16);
    // The stem stands on the baseline: the field's bottom is one spread below it.
    EXPECT_NEAR(glyph.PlaneMin.y, -GlyphAtlas::SpreadEm, 1.0F / GlyphAtlas::PixelsPerEm);
    EXPECT_TRUE(atlas.Glyph(face, face.GlyphIndex(U' ')).Empty);
}

TEST(DistanceField, FieldValuesMeasureTheDistanceToTheOutline)
{
    // A square 16 field pixels wide, drawn four times finer, with its left edge on the pen.
    constexpr int oversampling = 4;
    constexpr int spread = 4;
    // Coverage is 64 by 64 samples, all full. At four samples to a field pixel that makes 16, and
    // a spread of 4 on both sides gives a field 24 wide and high.
    GlyphCoverage square{64, 64, 0, 64, std::vector<std::uint8_t>(64 * 64, 255)};
    const GlyphField field = MakeDistanceField(square, oversampling, spread);
    ASSERT_EQ(field.Width, 16 + 2 * spread);
    ASSERT_EQ(field.Height, 16 + 2 * spread);
    EXPECT_EQ(field.Left, -spread);
    EXPECT_EQ(field.Top, 16 + spread);
    // Field pixel x has its centre x - 3.5 pixels from the edge; each pixel is 128 / spread of value.
    const int row = field.Height / 2;
    for (int x = 0; x <= 6; ++x) {
        // One pixel is worth 128 / 4 = 32. Column 0 gives 128 - 3.5 * 32 = 16, column 3 gives 112,
        // column 4 gives 144 and column 6 gives 208, so the outline at 128 falls between columns 3
        // and 4.
        const float expected = std::clamp(128.0F + (static_cast<float>(x) - 3.5F) * 128.0F / spread, 0.0F, 255.0F);
        EXPECT_NEAR(field.Pixels[static_cast<std::size_t>(row * field.Width + x)], expected, 2.0F) << x;
    }
}

TEST_F(FontTest, TheAtlasGrowsWithoutMovingTheGlyphsItHolds)
{
    GlyphAtlas atlas;
    FontFace& face = *Font::Default()->PrimaryFace(FontStyle{});
    // Taken as a copy, so the rectangle compared at the end is the one from before the atlas grew.
    const AtlasGlyph first = atlas.Glyph(face, face.GlyphIndex(U'W'));
    std::vector<std::uint8_t> before;
    for (int y = first.PixelMin.y; y < first.PixelMax.y; ++y)
        for (int x = first.PixelMin.x; x < first.PixelMax.x; ++x)
            before.push_back(atlas.At(x, y));
    const std::uint64_t layout = atlas.Layout();

    // These 58 code points and the 64 Cyrillic ones below are there to overfill the initial size;
    // with too few glyphs the growth checks would fail.
    for (char32_t c = U'A'; c <= U'z'; ++c)
        atlas.Glyph(face, face.GlyphIndex(c));
    for (char32_t c = U'А'; c <= U'я'; ++c)
        atlas.Glyph(face, face.GlyphIndex(c));
    EXPECT_GT(atlas.Width() * atlas.Height(), GlyphAtlas::InitialSize * GlyphAtlas::InitialSize);
    EXPECT_GT(atlas.Layout(), layout);

    std::vector<std::uint8_t> after;
    for (int y = first.PixelMin.y; y < first.PixelMax.y; ++y)
        for (int x = first.PixelMin.x; x < first.PixelMax.x; ++x)
            after.push_back(atlas.At(x, y));
    // The same rectangle is read both times, so a glyph that moved or lost texels during growth
    // shows up as a difference.
    EXPECT_EQ(before, after);
    // A glyph asked for again is not drawn again.
    const std::size_t count = atlas.GlyphCount();
    atlas.Glyph(face, face.GlyphIndex(U'W'));
    EXPECT_EQ(atlas.GlyphCount(), count);
}

} // namespace
