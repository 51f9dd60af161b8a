/*
 * Checks the pass that decides whether an engine material is drawn opaque, cut out or blended, and
 * sets it up to match. The file's alpha mode is the starting point, but a material marked BLEND is
 * judged again by the alpha of its base picture. The helpers that read a PNG header and measure
 * pixel alpha are also tested on their own. Apply leaves its list of materials that are not opaque
 * in shared state, and each call starts that list anew, so it has to be read before the next call.
 */
#include "Worlds/GlbTransparency.h"

#include "WorldScene.h"
#include "support/EngineFixture.h"

#include <fmt/format.h>

using namespace quamel;
using Mode = GlbTransparency::Mode;

namespace {

class GlbTransparencyTest : public testing_support::EngineFixture {};

// Cutoff is compared only where Mask is expected. Its default of 0.5 is also what a cutoff of 0 in
// the file turns into.
struct AlphaCase {
    const char* Name;
    const char* Record; // the glTF material's fields besides its name
    Mode Expected;
    float Cutoff = 0.5F;
};

/// What each mode leaves on a material.
void ExpectConfigured(const engine::Material& material, Mode mode, float cutoff)
{
    // Both tables are indexed by the enum's value and rely on the order opaque, blend, mask;
    // reordering Mode means reordering them too.
    const int queues[] = {2000, 3000, 2450};
    const char* tags[] = {"Opaque", "Transparent", "TransparentCutout"};
    const auto index = static_cast<std::size_t>(mode);
    EXPECT_EQ(material.RenderQueue(), queues[index]);
    EXPECT_EQ(material.GetTag("RenderType"), tags[index]);
    EXPECT_EQ(material.GetFloat("_Surface"), mode == Mode::Blend ? 1 : 0);
    EXPECT_EQ(material.GetFloat("_ZWrite"), mode == Mode::Blend ? 0 : 1);
    EXPECT_EQ(material.GetFloat("_SrcBlend"), mode == Mode::Blend ? 5 : 1);
    EXPECT_EQ(material.GetFloat("_DstBlend"), mode == Mode::Blend ? 10 : 0);
    EXPECT_EQ(material.GetFloat("_AlphaClip"), mode == Mode::Mask ? 1 : 0);
    EXPECT_EQ(material.IsKeywordEnabled("_SURFACE_TYPE_TRANSPARENT"), mode == Mode::Blend);
    EXPECT_EQ(material.IsKeywordEnabled("_ALPHATEST_ON"), mode == Mode::Mask);
    // This keyword is off in every mode, even for blending, which is marked by
    // _SURFACE_TYPE_TRANSPARENT instead.
    EXPECT_FALSE(material.IsKeywordEnabled("_ALPHABLEND_ON"));
    // Blended materials write no depth, so their depth-only pass is off as well.
    EXPECT_EQ(material.GetShaderPassEnabled("DepthOnly"), mode != Mode::Blend);
    if (mode == Mode::Mask)
        EXPECT_FLOAT_EQ(material.GetFloat("_Cutoff"), cutoff);
}

TEST_F(GlbTransparencyTest, BlendedMaterialsAreSettledByTheAlphaOfTheirPicture)
{
    // Images: 0 mostly cut out, 1 soft, 2 nearly opaque, 3 partly soft, 4 without an alpha channel.
    const std::vector<engine::Bytes> images = {world_test::AlphaPng(60, 35), world_test::AlphaPng(30, 40),
                                               world_test::AlphaPng(3, 95), world_test::AlphaPng(3, 80),
                                               world_test::OpaquePng({90, 90, 90})};
    // The pairs 60/35 and 3/95 add up to 95 and 98 and become Mask and Opaque, while 30/40 and
    // 3/80 add up to 70 and 83 and stay blended. With no picture to measure, BLEND is taken at its
    // word. The mode's spelling matters: blend in lower case ends up opaque.
    const AlphaCase cases[] = {
        {"binary", R"("alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorTexture":{"index":0}})", Mode::Mask},
        {"soft", R"("alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorTexture":{"index":1}})", Mode::Blend},
        {"nearly opaque", R"("alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorTexture":{"index":2}})",
         Mode::Opaque},
        {"partly soft", R"("alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorTexture":{"index":3}})", Mode::Blend},
        {"no alpha channel", R"("alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorTexture":{"index":4}})",
         Mode::Opaque},
        {"no picture", R"("alphaMode":"BLEND")", Mode::Blend},
        {"picture out of the list", R"("alphaMode":"BLEND","pbrMetallicRoughness":{"baseColorTexture":{"index":9}})",
         Mode::Blend},
        {"mask without cutoff", R"("alphaMode":"MASK","alphaCutoff":0)", Mode::Mask, 0.5F},
        {"mask", R"("alphaMode":"MASK","alphaCutoff":0.3)", Mode::Mask, 0.3F},
        {"lower-case blend", R"("alphaMode":"blend")", Mode::Opaque},
        {"no mode", R"("doubleSided":true)", Mode::Opaque},
    };
    std::string materials;
    engine::Object& root = World().Create("Scene");
    std::vector<std::shared_ptr<engine::Material>> made;
    for (const auto& c : cases) {
        materials += fmt::format(R"({}{{"name":"{}",{}}})", materials.empty() ? "" : ",", c.Name, c.Record);
        // The order of made follows cases, so one index joins a case to its material in the checks
        // below.
        made.push_back(world_test::AddCube(root, c.Name));
    }
    // A second cube sharing a material is counted once; a material the file does not name is left alone.
    auto& twin = engine::Primitives::Create(engine::PrimitiveType::Cube);
    twin.Transform.SetParent(&root.Transform);
    twin.GetComponent<engine::MeshRenderer>()->SetMaterial(made.front());
    auto stranger = world_test::AddCube(root, "stranger");
    stranger->SetRenderQueue(2999);

    const auto result = GlbTransparency::Apply(world_test::GlbWithImages("[" + materials + "]", images), root);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].Name);
        ExpectConfigured(*made[i], cases[i].Expected, cases[i].Cutoff);
        // The list holds masked materials as well as blended ones, keyed by address with the name
        // as value.
        EXPECT_EQ(GlbTransparency::LastTransparentMaterials().contains(made[i].get()),
                  cases[i].Expected != Mode::Opaque);
    }
    EXPECT_EQ(stranger->RenderQueue(), 2999);
    // Eleven cases and the stranger make 12; the twin shares the first case's material and adds
    // none.
    EXPECT_EQ(result.Materials, 12);
    // Only BLEND turned opaque counts here: the nearly opaque picture and the one without an alpha
    // channel. The lower-case and missing modes end up opaque too but are not counted.
    EXPECT_EQ(result.ForcedOpaque, 2);
    EXPECT_EQ(result.KeptBlend, 4);
    // The two MASK records, and the BLEND one whose picture proved to be cut out.
    EXPECT_EQ(result.KeptMask, 3);
    EXPECT_EQ(GlbTransparency::LastTransparentMaterials().at(made[1].get()), "soft");
    EXPECT_TRUE(
        Logged("[GlbTransparency] alpha-mode pass: materials=12 artifactBlend→opaque=2 keptBlend=4 keptMask=3"));
}

TEST_F(GlbTransparencyTest, MalformedJsonLeavesEveryMaterialAsItWasAndEmptiesTheLastList)
{
    engine::Object& root = World().Create("Scene");
    auto material = world_test::AddCube(root, "glass");
    GlbTransparency::Apply(world_test::GlbWithImages(R"([{"name":"glass","alphaMode":"BLEND"}])", {}), root);
    ASSERT_EQ(GlbTransparency::LastTransparentMaterials().size(), 1U);
    // A marker value that Apply gives to no mode, so a write by the second call would show.
    material->SetRenderQueue(1234);

    // The list is emptied although the JSON cannot be read, and the closing summary still counts
    // the scene's one material.
    GlbTransparency::Apply(testing_support::MakeGlb(R"({"materials":[{"name":"glass","alphaMode":)"), root);
    EXPECT_TRUE(Logged("[GlbTransparency] JSON parse failed: "));
    EXPECT_EQ(material->RenderQueue(), 1234);
    EXPECT_TRUE(GlbTransparency::LastTransparentMaterials().empty());
    EXPECT_TRUE(Logged("[GlbTransparency] alpha-mode pass: materials=1 artifactBlend→opaque=0 keptBlend=0 keptMask=0"));
}

/// A PNG's signature and header chunk of that colour type, then the given chunk types (empty bodies).
engine::Bytes PngHeader(std::uint8_t colourType, std::vector<std::string> chunks)
{
    // The colour type sits at offset 25: 8 signature bytes, 8 for the chunk's length and type, 4
    // each for width and height, 1 for bit depth. The chunk ends at 33 with a checksum of zeros,
    // so these tests rely on checksums not being verified.
    engine::Bytes png = {137, 'P', 'N', 'G', 13, 10, 26, 10, 0,          0, 0, 13, 'I', 'H', 'D', 'R', 0,
                         0,   0,   4,   0,   0,  0,  4,  8,  colourType, 0, 0, 0,  0,   0,   0,   0};
    for (const auto& type : chunks) {
        png.insert(png.end(), {0, 0, 0, 0});
        png.insert(png.end(), type.begin(), type.end());
        png.insert(png.end(), {0, 0, 0, 0});
    }
    return png;
}

// The answer is 1 for possible transparency, 0 for none and -1 when the bytes cannot be judged as
// a PNG. A tRNS chunk counts only before IDAT, where the format wants it. The JPEG's 26 bytes
// reach offset 25, so its signature, not its size, has to give it away.
TEST_F(GlbTransparencyTest, APngHeaderTellsWhetherThePictureCanBeSeeThrough)
{
    const struct {
        const char* What;
        engine::Bytes Bytes;
        int Expected;
    } cases[] = {
        {"colour with alpha", PngHeader(6, {"IDAT"}), 1},
        {"grey with alpha", PngHeader(4, {"IDAT"}), 1},
        {"colour", PngHeader(2, {"IDAT"}), 0},
        {"grey", PngHeader(0, {"IEND"}), 0},
        {"palette", PngHeader(3, {"PLTE", "IDAT"}), 0},
        {"palette with transparency", PngHeader(3, {"PLTE", "tRNS", "IDAT"}), 1},
        {"colour key", PngHeader(2, {"tRNS", "IDAT"}), 1},
        {"transparency after the pixels", PngHeader(3, {"PLTE", "IDAT", "tRNS"}), 0},
        {"jpeg",
         {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
         -1},
        {"short", {137, 'P', 'N', 'G', 13, 10, 26, 10}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GlbTransparency::PngHasAlpha(c.Bytes, 0, c.Bytes.size()), c.Expected) << c.What;

    const auto png = PngHeader(6, {"IDAT"});
    // Starting at 1 misses the signature; one byte too many runs past the end of the buffer.
    EXPECT_EQ(GlbTransparency::PngHasAlpha(png, 1, png.size() - 1), -1);
    EXPECT_EQ(GlbTransparency::PngHasAlpha(png, 0, png.size() + 1), -1);
}

TEST_F(GlbTransparencyTest, LargePicturesAreSampledFromTheirFirstPixelOn)
{
    // Twice the sample budget: every second pixel is read, and those are the opaque ones.
    std::vector<std::uint8_t> rgba(65536 * 2 * 4, 0);
    for (std::size_t pixel = 0; pixel < 65536 * 2; pixel += 2)
        rgba[pixel * 4 + 3] = 255;
    // The step is 131072 / 65536 = 2, so pixels 0, 2, 4 and so on are read. Reading every pixel
    // would give 0.5 for both shares, and starting at pixel 1 would find no opaque ones.
    const auto stats = GlbTransparency::ComputeAlphaStats(rgba);
    EXPECT_TRUE(stats.Measured);
    EXPECT_EQ(stats.OpaqueFrac, 1);
    EXPECT_EQ(stats.TransparentFrac, 0);
    EXPECT_FALSE(GlbTransparency::ComputeAlphaStats({}).Measured);
}

} // namespace
