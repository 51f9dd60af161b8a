/*
 * Runs WorldLoader's static functions over small hand-built scenes and checks material values, log
 * lines and rendered pixels. The loader keeps state between calls: the floor level in AlbedoFloor,
 * the root of the world it last handled, and the original pictures and colours that a restore puts
 * back. A test therefore first hands a root to NeutraliseAmbientOcclusion or ApplyAlbedoFloor, and
 * only then calls ReFloorWorld or DebugSetPbr, which take no root and work on the remembered one.
 * Most scenes hang cubes under one root and keep the material of each cube for the checks.
 */
#include "Worlds/WorldLoader.h"

#include "Render/RenderTexture.h"
#include "WorldScene.h"
#include "engine/Render/RenderFixture.h"

using namespace quamel;
using render_test::RgbNear;

namespace {

class WorldLoaderMaterialsTest : public render_test::RenderFixture {
protected:
    void SetUp() override
    {
        RenderFixture::SetUp();
        // The level is static and outlives a single test, so a value left behind would floor the
        // next test's materials.
        WorldLoader::AlbedoFloor = 0;
    }
    void TearDown() override { WorldLoader::AlbedoFloor = 0; }

    /// 2 x 2, dark but for one bright corner, so that a turned or mirrored copy shows.
    static std::shared_ptr<engine::Texture> DarkPicture()
    {
        auto texture = std::make_shared<engine::Texture>(2, 2);
        // The four texels read back as (0,0), (1,0), (0,1) and (1,1). The first has only its green
        // above a floor of 0.5, which shows that channels are raised one by one; the last has
        // alpha 128, which shows that alpha is left alone.
        texture->SetPixels(2, 2, {20, 200, 40, 255, 0, 0, 0, 255, 0, 0, 0, 255, 250, 250, 250, 128});
        return texture;
    }

    static glm::ivec4 PixelOf(const engine::ReadbackResult& pixels, int x, int y) { return Pixel(pixels, x, y); }

    /// The darkest and brightest red in a band of columns across the picture's middle rows.
    static std::pair<int, int> RedRange(const engine::ReadbackResult& pixels, int fromX, int toX)
    {
        // Both start at the opposite extreme, so the first pixel read replaces them. An empty band
        // would give {255, 0}.
        int darkest = 255;
        int brightest = 0;
        // Covers 24 rows: 52 to 75 for a picture 128 high. The column toX itself is not read.
        for (int y = pixels.Height / 2 - 12; y < pixels.Height / 2 + 12; ++y)
            for (int x = fromX; x < toX; ++x) {
                darkest = std::min(darkest, Pixel(pixels, x, y).r);
                brightest = std::max(brightest, Pixel(pixels, x, y).r);
            }
        return {darkest, brightest};
    }
};

// Pins which values count as needing a change. Metallic 0.8 is flattened and 0.3 is kept, and the
// log counts only materials that really changed, so metal, used by two renderers, is counted once.
TEST_F(WorldLoaderMaterialsTest, TheLightingPassTakesOutOcclusionCullingProbeOptOutsAndStrongMetal)
{
    engine::Object& root = World().Create("Scene");
    auto metal = world_test::AddCube(root, "metal");
    metal->SetFloat("_Metallic", 0.8F);
    metal->SetFloat("_Smoothness", 0.9F);
    metal->SetTexture("_MetallicGlossMap", engine::Texture::White());
    auto satin = world_test::AddCube(root, "satin");
    satin->SetFloat("_Metallic", 0.3F);
    satin->SetFloat("_Smoothness", 0.9F);
    // Not zero, but small enough that the pass leaves it as it is and does not count it as
    // neutralised.
    satin->SetFloat("_OcclusionStrength", 0.0005F);
    // Already 0, the value the pass sets, so doubleSided counts metal alone.
    satin->SetFloat("_Cull", 0);
    // The same material again, on an inactive object whose renderer also opts out of the probes.
    auto& hidden = engine::Primitives::Create(engine::PrimitiveType::Cube);
    hidden.Transform.SetParent(&root.Transform);
    hidden.SetActive(false);
    auto* renderer = hidden.GetComponent<engine::MeshRenderer>();
    // The empty slot checks that the pass gets past a null material.
    renderer->Materials = {metal, nullptr};
    renderer->LightProbeUsage = engine::ProbeUsage::Off;
    renderer->ReflectionProbeUsage = engine::ProbeUsage::Off;

    WorldLoader::NeutraliseAmbientOcclusion(root);

    EXPECT_EQ(metal->GetFloat("_OcclusionStrength"), 0);
    EXPECT_EQ(metal->GetFloat("_Cull"), 0);
    EXPECT_EQ(metal->GetFloat("_Metallic"), 0);
    // Smoothness comes down from 0.9 only together with strong metal; satin starts at the same 0.9
    // and keeps it.
    EXPECT_EQ(metal->GetFloat("_Smoothness"), 0.5F);
    EXPECT_EQ(metal->GetTexture("_MetallicGlossMap"), nullptr);
    EXPECT_EQ(satin->GetFloat("_Metallic"), 0.3F);
    EXPECT_EQ(satin->GetFloat("_Smoothness"), 0.9F);
    EXPECT_EQ(satin->GetFloat("_OcclusionStrength"), 0.0005F);
    EXPECT_EQ(renderer->LightProbeUsage, engine::ProbeUsage::BlendProbes);
    EXPECT_EQ(renderer->ReflectionProbeUsage, engine::ProbeUsage::BlendProbes);
    // Three renderers include the one on the inactive object. The four materials are slots, not
    // distinct materials: one on each visible cube and two on the hidden one, the null among them.
    EXPECT_TRUE(Logged("[WorldLoader] world lighting-friendliness pass: renderers=3 materials=4 AO-neutralised=1 "
                       "doubleSided=1 probeUsageFixed=1 deMetallized=1"));
    // The same call also reaches the albedo floor step, which has nothing to do at level 0.
    EXPECT_TRUE(Logged("[WorldLoader] albedo floor disabled (<=0)"));
    // The pass remembers its root; ReFloorWorld and DebugSetPbr depend on that.
    EXPECT_EQ(WorldLoader::LastLoadedWorldRoot(), &root);
}

TEST_F(WorldLoaderMaterialsTest, TheAlbedoFloorRaisesPicturesAndColoursAndRestoreUndoesIt)
{
    engine::Object& root = World().Create("Scene");
    const auto picture = DarkPicture();
    auto left = world_test::AddCube(root, "left");
    left->SetTexture("_BaseMap", picture);
    auto right = world_test::AddCube(root, "right");
    right->SetTexture("_BaseMap", picture);
    auto dark = world_test::AddCube(root, "dark");
    dark->SetColor("_BaseColor", {0.1F, 0.6F, 0.2F, 0.8F});
    // Kept in linear form so that the restored colour can be compared exactly, with no tolerance.
    const glm::vec4 darkLinear = dark->GetColorLinear("_BaseColor");
    auto bright = world_test::AddCube(root, "bright");
    // Each channel is already above the 0.5 used below, so this material must stay out of the
    // colour-only count.
    bright->SetColor("_BaseColor", {0.9F, 0.7F, 0.6F, 1});
    // Makes root the world that ReFloorWorld works on. The level is still 0 here, so nothing is
    // floored yet.
    WorldLoader::NeutraliseAmbientOcclusion(root);

    WorldLoader::ReFloorWorld(0.5F);

    // A floored picture is a render texture put in place of the original, so the cast fails if the
    // material still holds the plain picture.
    const auto floored = std::dynamic_pointer_cast<engine::RenderTexture>(left->GetTexture("_BaseMap"));
    ASSERT_NE(floored, nullptr);
    EXPECT_EQ(right->GetTexture("_BaseMap"), floored) << "one floored copy of a shared picture";
    EXPECT_EQ(floored->Name, "QuamelFlooredAlbedo");
    EXPECT_EQ(floored->Wrap, engine::WrapMode::Repeat);
    EXPECT_EQ(floored->Filter, engine::FilterMode::Trilinear);
    EXPECT_TRUE(floored->Desc().Srgb);
    EXPECT_TRUE(floored->Desc().AutoMipmaps);
    const auto pixels = engine::Graphics::ReadPixels(*floored);
    ASSERT_TRUE(pixels.Ok) << pixels.Error;
    ASSERT_EQ(pixels.Width, 2);
    // The floor is 0.5 * 255 = 127.5, read back as 128. Red 20 and blue 40 rise to it, while green
    // 200 stays.
    EXPECT_THAT(PixelOf(pixels, 0, 0), RgbNear(glm::ivec4(128, 200, 128, 255), 2));
    EXPECT_THAT(PixelOf(pixels, 1, 0), RgbNear(glm::ivec4(128, 128, 128, 255), 2));
    EXPECT_THAT(PixelOf(pixels, 1, 1), RgbNear(glm::ivec4(250, 250, 250, 128), 2));
    EXPECT_NEAR(PixelOf(pixels, 1, 1).a, 128, 1);
    // Scaled by 100 to compare whole numbers: 0.1 and 0.2 become 50, 0.6 stays 60, and alpha 0.8
    // stays 80.
    EXPECT_THAT(glm::ivec4(glm::round(dark->GetColor("_BaseColor") * 100.0F)), RgbNear(glm::ivec4(50, 60, 50, 80), 0));
    EXPECT_FLOAT_EQ(dark->GetColor("_BaseColor").a, 0.8F);
    // Left and right are the two textured materials sharing one picture, and dark is the
    // colour-only one.
    EXPECT_TRUE(Logged("[WorldLoader] albedo floor=0.50: floored 2 textured mat(s) (1 unique tex), 1 colour-only "
                       "mat(s)."));

    WorldLoader::RestoreAlbedoOriginals();
    // Restoring puts back the very same texture object, not a copy of it.
    EXPECT_EQ(left->GetTexture("_BaseMap"), picture);
    EXPECT_EQ(right->GetTexture("_BaseMap"), picture);
    EXPECT_EQ(dark->GetColorLinear("_BaseColor"), darkLinear);
}

// Renders a plain and a floored quad side by side with the same picture, so the left half serves
// as the reference for the right.
TEST_F(WorldLoaderMaterialsTest, AFlooredPictureShowsBrighterWhereItWasDark)
{
    // Squares of 4 texels, so that the floored copy's smooth filtering blurs only their edges.
    const auto picture = std::make_shared<engine::Texture>(32, 32);
    // A square is dark when the sum of its column and row numbers is odd: texel (0,0) is bright
    // and (4,0) is dark. Red, the channel measured below, is 10 or 230.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            picture->SetPixel(x, y,
                              (x / 4 + y / 4) % 2 ? glm::u8vec4(10, 10, 60, 255) : glm::u8vec4(230, 180, 20, 255));
    picture->Filter = engine::FilterMode::Point;
    auto& camera = MakeCamera({0, 0, -2});
    auto& plain = MakeQuad({-0.55F, 0, 0}, glm::vec4(1));
    plain.SharedMaterial()->SetTexture("_BaseMap", picture);
    engine::Object& root = World().Create("Scene");
    auto& floored = MakeQuad({0.55F, 0, 0}, glm::vec4(1));
    // Only this quad hangs under the root handed to the loader. The plain one shares the picture
    // but must keep showing the original.
    floored.Object().Transform.SetParent(&root.Transform);
    floored.SharedMaterial()->SetTexture("_BaseMap", picture);

    WorldLoader::AlbedoFloor = 0.6F;
    WorldLoader::ApplyAlbedoFloor(&root);

    const auto pixels = Render(camera, "albedo-floor-left-plain-right-floored", 256, 128);
    // The dark squares are lifted to the floor on the right only; the bright ones stay as they were.
    const auto [leftDarkest, leftBrightest] = RedRange(pixels, 80, 112);
    // The bands mirror each other about column 128 of the 256: 80 to 111 on the left, 144 to 175
    // on the right.
    const auto [rightDarkest, rightBrightest] = RedRange(pixels, 144, 176);
    EXPECT_LT(leftDarkest, 30);
    // 0.6 * 255 = 153, so red 10 is lifted to it and red 230 is already above it.
    EXPECT_NEAR(rightDarkest, 153, 4);
    EXPECT_NEAR(leftBrightest, 230, 3);
    EXPECT_NEAR(rightBrightest, 230, 3);
}

TEST_F(WorldLoaderMaterialsTest, ANewWorldWhileTheOldOneLivesDropsTheLevel)
{
    engine::Object& first = World().Create("First");
    auto firstDark = world_test::AddCube(first, "a");
    firstDark->SetColor("_BaseColor", {0.1F, 0.1F, 0.1F, 1});
    WorldLoader::AlbedoFloor = 0.4F;
    WorldLoader::ApplyAlbedoFloor(&first);
    EXPECT_NEAR(firstDark->GetColor("_BaseColor").r, 0.4F, 1e-4);

    engine::Object& second = World().Create("Second");
    auto secondDark = world_test::AddCube(second, "b");
    secondDark->SetColor("_BaseColor", {0.1F, 0.1F, 0.1F, 1});
    // The level is still 0.4 and the first root is still alive. The call must restore the first
    // world and drop the level before it treats the second, so neither cube ends up floored.
    WorldLoader::ApplyAlbedoFloor(&second);

    EXPECT_NEAR(firstDark->GetColor("_BaseColor").r, 0.1F, 1e-4) << "put back";
    EXPECT_NEAR(secondDark->GetColor("_BaseColor").r, 0.1F, 1e-4);
    EXPECT_EQ(WorldLoader::AlbedoFloor, 0);
    EXPECT_TRUE(Logged("[WorldLoader] dropping non-zero debug albedo floor 0.40 on world swap (re-set via 'floor <v>' "
                       "if still wanted)."));
    EXPECT_EQ(WorldLoader::LastLoadedWorldRoot(), &second);

    // A world that was destroyed first leaves the level as it is.
    WorldLoader::AlbedoFloor = 0.4F;
    // With the remembered root destroyed and a frame run, the loader reports no world. The next
    // call is then no swap, and the level of 0.4 is applied to the third world.
    engine::Destroy(&second);
    Step();
    EXPECT_EQ(WorldLoader::LastLoadedWorldRoot(), nullptr);
    engine::Object& third = World().Create("Third");
    auto thirdDark = world_test::AddCube(third, "c");
    thirdDark->SetColor("_BaseColor", {0.1F, 0.1F, 0.1F, 1});
    WorldLoader::ApplyAlbedoFloor(&third);
    EXPECT_NEAR(thirdDark->GetColor("_BaseColor").r, 0.4F, 1e-4);
}

TEST_F(WorldLoaderMaterialsTest, ReflooringStartsFromTheOriginalsAndNeedsAWorld)
{
    // With no world remembered, both calls only log and return.
    WorldLoader::ReFloorWorld(0.3F);
    EXPECT_TRUE(Logged("[WorldLoader] ReFloorWorld: no loaded world to re-floor."));
    WorldLoader::DebugSetPbr(0, 0);
    EXPECT_TRUE(Logged("[WorldLoader] DebugSetPbr: no loaded world."));

    engine::Object& root = World().Create("Scene");
    auto dark = world_test::AddCube(root, "dark");
    dark->SetColor("_BaseColor", {0.1F, 0.2F, 0.9F, 1});
    WorldLoader::NeutraliseAmbientOcclusion(root);
    WorldLoader::ReFloorWorld(0.6F);
    // Green tells the two ways apart: from the original 0.2 it becomes 0.3, but starting from the
    // already floored 0.6 it would stay at 0.6.
    WorldLoader::ReFloorWorld(0.3F);
    EXPECT_NEAR(dark->GetColor("_BaseColor").r, 0.3F, 1e-4);
    EXPECT_NEAR(dark->GetColor("_BaseColor").g, 0.3F, 1e-4);
    // Level 0 turns the floor off, which leaves the original colour.
    WorldLoader::ReFloorWorld(0);
    EXPECT_NEAR(dark->GetColor("_BaseColor").r, 0.1F, 1e-4);
}

TEST_F(WorldLoaderMaterialsTest, ForcedPbrChangesOnlyWhatIsAskedFor)
{
    engine::Object& root = World().Create("Scene");
    auto material = world_test::AddCube(root, "m");
    material->SetFloat("_Metallic", 0.4F);
    material->SetFloat("_Smoothness", 0.3F);
    const auto glossMap = engine::Texture::White();
    material->SetTexture("_MetallicGlossMap", glossMap);
    // The level is 0, so this call changes no colour here and serves to make root the remembered
    // world.
    WorldLoader::ApplyAlbedoFloor(&root);

    // A negative argument means leave that value alone, so the gloss map stays along with the
    // metallic value.
    WorldLoader::DebugSetPbr(-1, 0.2F);
    EXPECT_EQ(material->GetFloat("_Metallic"), 0.4F);
    EXPECT_EQ(material->GetTexture("_MetallicGlossMap"), glossMap);
    EXPECT_EQ(material->GetFloat("_Smoothness"), 0.2F);
    EXPECT_TRUE(Logged("[WorldLoader] DebugSetPbr metallic=-1.00 smoothness=0.20 on 1 material(s)."));

    // Forcing metallic also removes the gloss map, while smoothness keeps the 0.2 from the call
    // before.
    WorldLoader::DebugSetPbr(0.9F, -1);
    EXPECT_EQ(material->GetFloat("_Metallic"), 0.9F);
    EXPECT_EQ(material->GetTexture("_MetallicGlossMap"), nullptr);
    EXPECT_EQ(material->GetFloat("_Smoothness"), 0.2F);
}

} // namespace
