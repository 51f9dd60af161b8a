/*
 * Imports whole glTF files through the fixture and compares the objects, meshes, textures, skins
 * and lights that come out with what the file holds. Small files are built in memory, so exact
 * values can be checked; real models and avatars come from a sample folder, and their tests are
 * skipped when it is not set. An import returns an instance that holds the root, the nodes and the
 * parsed source document, and the avatar and light tests count against that document. The last
 * part also measures how long an import holds the main thread.
 */
#include "GltfFixture.h"

#include "Render/Image.h"
#include "Render/Light.h"
#include "Render/MeshRenderer.h"
#include "Render/SkinnedMeshRenderer.h"
#include "Render/Texture.h"

#include <cstdio>

using namespace engine;
using gltf_test::GltfFixture;

namespace {

using GltfImport = GltfFixture;

TEST_F(GltfImport, APlainTriangleBecomesAHiddenMeshWithItsMaterialUntilShown)
{
    const auto bin = gltf_test::TriangleBin();
    auto instance = Import(testing_support::MakeGlb(gltf_test::TriangleJson(), bin));
    ASSERT_TRUE(instance.Root);
    ASSERT_EQ(instance.Nodes.size(), 1U);
    ASSERT_TRUE(instance.Nodes[0]);
    // The importer adds a root of its own above the file's nodes; it is not counted in Nodes,
    // which holds just the one node of the file.
    EXPECT_EQ(instance.Nodes[0]->Transform.Parent(), &instance.Root->Transform);
    auto* renderer = instance.Nodes[0]->GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    // Meshes come in disabled, so a half-built model does not show; ShowMeshes below switches them
    // on.
    EXPECT_FALSE(renderer->Enabled());
    ASSERT_EQ(renderer->Mesh->VertexCount(), 3U);
    // z negated, and the corners turned so that the front still faces the normal (now -z).
    EXPECT_EQ(renderer->Mesh->Normals[0], glm::vec3(0, 0, -1));
    // Swapping the last two corners undoes the mirroring that the negated z brings: 0, 1, 2
    // becomes 0, 2, 1. The fourth index in the binary data is padding and lies outside the
    // accessor's count of 3.
    EXPECT_EQ(renderer->Mesh->Indices, (std::vector<std::uint32_t>{0, 2, 1}));
    EXPECT_EQ(renderer->SharedMaterial()->Name, "Red");
    // glTF gives the base colour factor in linear colour, so it is read back through the linear
    // getter without conversion.
    EXPECT_EQ(renderer->SharedMaterial()->GetColorLinear("_BaseColor"), glm::vec4(1, 0, 0, 1));
    instance.ShowMeshes();
    EXPECT_TRUE(renderer->Enabled());
}

/// The triangle with one picture that its material samples twice: as base colour (sRGB) and as metal-roughness data.
Bytes TriangleWithOnePictureTwice(const std::vector<std::uint8_t>& png)
{
    Bytes bin = gltf_test::TriangleBin();
    // The triangle takes 36 bytes of positions, 36 of normals and 8 of indices with padding, so
    // the picture starts at byte 80, where buffer view 3 points.
    const std::size_t pictureAt = bin.size();
    bin.insert(bin.end(), png.begin(), png.end());
    // Both texture slots name texture 0, so the difference between them lies only in how the
    // material uses the picture. The last three numbers are the picture's offset, its length and
    // the length of the whole buffer, which has to include the picture.
    const std::string json = fmt::format(R"({{"asset":{{"version":"2.0"}},"scene":0,"scenes":[{{"nodes":[0]}}],
"nodes":[{{"mesh":0}}],
"meshes":[{{"primitives":[{{"attributes":{{"POSITION":0,"NORMAL":1}},"indices":2,"material":0}}]}}],
"materials":[{{"pbrMetallicRoughness":{{"baseColorTexture":{{"index":0}},"metallicRoughnessTexture":{{"index":0}}}}}}],
"images":[{{"bufferView":3,"mimeType":"image/png"}}],"textures":[{{"source":0}}],
"accessors":[{{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]}},
{{"bufferView":1,"componentType":5126,"count":3,"type":"VEC3"}},
{{"bufferView":2,"componentType":5123,"count":3,"type":"SCALAR"}}],
"bufferViews":[{{"buffer":0,"byteOffset":0,"byteLength":36}},{{"buffer":0,"byteOffset":36,"byteLength":36}},
{{"buffer":0,"byteOffset":72,"byteLength":6}},{{"buffer":0,"byteOffset":{},"byteLength":{}}}],
"buffers":[{{"byteLength":{}}}]}})",
                                         pictureAt, png.size(), bin.size());
    return testing_support::MakeGlb(json, bin);
}

TEST_F(GltfImport, APictureSampledAsColourAndAsDataGivesBothTexturesItsPixels)
{
    constexpr int Side = 8;
    std::vector<std::uint8_t> pixels(std::size_t(Side) * Side * 4);
    // The pattern wraps at 256: byte 7 is 259 + 1 = 260, stored as 4. Alpha varies too, with 111
    // in the first pixel, so colours multiplied by alpha on the way would not match.
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 37 + i / 5);
    auto instance = Import(TriangleWithOnePictureTwice(Image::EncodePng(Side, Side, pixels, true)));
    // One picture gives two textures because the colour space belongs to the texture. The order of
    // the two is left open, so the next check only asks that they differ.
    ASSERT_EQ(instance.Textures.size(), 2U);
    EXPECT_NE(instance.Textures[0]->Srgb(), instance.Textures[1]->Srgb());
    for (const auto& texture : instance.Textures) {
        EXPECT_EQ(texture->Width(), Side);
        // Both must give back the stored bytes: the sRGB flag changes how they are sampled, not
        // what they are.
        EXPECT_EQ(texture->Pixels(), pixels);
    }
}

// The counts expected of a sample. A node without a mesh raises only the first of them.
struct SampleCase {
    const char* Path;
    std::size_t Nodes;
    std::size_t Meshes;
};

class GltfSamples : public GltfFixture, public testing::WithParamInterface<SampleCase> {};

TEST_P(GltfSamples, EachSampleImportsWithEveryNodeAndMesh)
{
    const auto path = testing_support::SamplePath(GetParam().Path);
    if (!path)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    auto instance = Import(ReadSample(*path));
    EXPECT_EQ(instance.Nodes.size(), GetParam().Nodes);
    EXPECT_EQ(instance.Meshes.size(), GetParam().Meshes);
    // Finds the renderers through the scene as well, with inactive ones included, so meshes that
    // were read but not attached to an object would be noticed.
    std::vector<Renderer*> renderers;
    instance.Root->GetComponentsInChildren<Renderer>(renderers, true);
    EXPECT_FALSE(renderers.empty());
}

// The numbers are nodes, then meshes: the lamp has 8 nodes but 3 meshes. Changing how the importer
// merges or splits meshes changes the second number.
INSTANTIATE_TEST_SUITE_P(
    Models, GltfSamples,
    testing::Values(SampleCase{"models/BoxInterleaved.glb", 2, 1}, SampleCase{"models/SimpleSparseAccessor.glb", 1, 1},
                    SampleCase{"models/OrientationTest.glb", 13, 13}, SampleCase{"models/VertexColorTest.glb", 2, 2},
                    SampleCase{"models/UnlitTest.glb", 2, 2}, SampleCase{"models/EmissiveStrengthTest.glb", 6, 6},
                    SampleCase{"models/NegativeScaleTest.glb", 14, 8},
                    SampleCase{"models/TextureSettingsTest.glb", 11, 10},
                    SampleCase{"models/TextureTransformTest.glb", 12, 9},
                    SampleCase{"models/AlphaBlendModeTest.glb", 9, 9},
                    SampleCase{"models/LightsPunctualLamp.glb", 8, 3}, SampleCase{"scenes/cube-room.glb", 3, 1},
                    SampleCase{"scenes/home-theater.glb", 3, 1}),
    [](const auto& info) {
        std::string name = std::filesystem::path(info.param.Path).stem().string();
        // GoogleTest allows only letters, digits and underscores in these names, so "cube-room"
        // becomes "cuberoom". Two samples whose names differ only by a dash would clash.
        std::erase(name, '-');
        return name;
    });

} // namespace

namespace {

class AvatarFiles : public GltfFixture, public testing::WithParamInterface<const char*> {};

TEST_P(AvatarFiles, EachAvatarImportsAsGltfWithItsSkinsAndMorphTargets)
{
    const auto path = testing_support::SamplePath(GetParam());
    if (!path)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    const auto bytes = ReadSample(*path);
    gltf::ImportSettings settings;
    // Avatars are mirrored along x here, while the default settings mirror along z, as the
    // triangle test shows.
    settings.Conversion = gltf::Handedness::NegateX;
    auto instance = Import(bytes, settings);
    const auto& document = *instance.Source;
    std::vector<SkinnedMeshRenderer*> skinned;
    instance.Root->GetComponentsInChildren<SkinnedMeshRenderer>(skinned, true);
    std::size_t bound = 0;
    std::size_t morphs = 0;
    for (const SkinnedMeshRenderer* renderer : skinned) {
        // A renderer may be here only for its morph targets. Without bones it is not counted as
        // bound, and so it is not held against the nodes that have a skin.
        if (!renderer->Bones.empty()) {
            ++bound;
            EXPECT_EQ(renderer->Bones.size(), renderer->BindPoses.size());
            EXPECT_TRUE(std::all_of(renderer->Bones.begin(), renderer->Bones.end(), [](auto* b) { return b; }));
        }
        for (const MorphTarget& morph : renderer->SharedMesh->Morphs) {
            ++morphs;
            EXPECT_FALSE(morph.Name.empty());
            // One delta for each vertex of the imported mesh: a target that was not carried along
            // when primitives were joined would come out too short.
            EXPECT_EQ(morph.PositionDeltas.size(), renderer->SharedMesh->VertexCount());
        }
    }
    std::size_t skinnedNodes = 0;
    std::size_t fileTargets = 0;
    for (const auto& node : document.Nodes)
        if (node.Mesh >= 0) {
            skinnedNodes += node.Skin >= 0 ? 1 : 0;
            // The first primitive can speak for the mesh because glTF requires all primitives of a
            // mesh to have the same number of targets.
            fileTargets += document.Meshes[static_cast<std::size_t>(node.Mesh)].Primitives.front().Targets.size();
        }
    EXPECT_EQ(bound, skinnedNodes);
    EXPECT_EQ(morphs, fileTargets);
    // The file's targets are named from the mesh's extras when it gives names.
    for (const auto& mesh : document.Meshes)
        if (!mesh.TargetNames.empty())
            EXPECT_TRUE(std::any_of(skinned.begin(), skinned.end(), [&](const SkinnedMeshRenderer* r) {
                // Comparing the first name is enough to tell names taken from the file from
                // made-up ones. Any renderer may hold the mesh, so all of them are searched.
                return !r->SharedMesh->Morphs.empty() && r->SharedMesh->Morphs[0].Name == mesh.TargetNames[0];
            }));
}

// These file names hold only letters, digits and underscores, so the stem can serve as the test
// name as it is.
INSTANTIATE_TEST_SUITE_P(Avatars, AvatarFiles,
                         testing::Values("avatars/vrm0_cool_spaguetti.vrm", "avatars/vrm0_godette.vrm",
                                         "avatars/vrm0_the_worm.vrm", "avatars/vrm0_witch.vrm",
                                         "avatars/vrm1_binary_overridden.vrm", "avatars/vrm1_binary_overrides.vrm",
                                         "avatars/vrm1_debug_robot.vrm"),
                         [](const auto& info) { return std::filesystem::path(info.param).stem().string(); });

} // namespace

namespace {

class ImportSlices : public GltfFixture, public testing::WithParamInterface<const char*> {};

TEST_P(ImportSlices, NoMainThreadSliceHoldsAFrameOverTwoMillisecondsOutsideGl)
{
    const auto path = testing_support::SamplePath(GetParam());
    if (!path)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    // The best of three: a machine that is busy with other work can take the thread away inside any slice.
    double best = 1;
    // Stops at the first run that stays under 2 ms; the start value of 1 s only makes sure that
    // the loop is entered.
    for (int run = 0; run < 3 && best >= 0.002; ++run) {
        // The import is asked to yield after 1 ms and judged at 2 ms, which leaves a step that has
        // begun another millisecond to finish. The settings keep a pointer to this budget, so it
        // has to live until Import returns.
        FrameBudget budget(0.001);
        gltf::ImportSettings settings;
        settings.Budget = &budget;
        const auto instance = Import(ReadSample(*path), settings);
        std::printf("[bench] %s: %d slices, longest %.3f ms, %.3f ms outside GL\n", GetParam(), instance.Timings.Slices,
                    instance.Timings.LongestSlice * 1000, instance.Timings.LongestSliceOutsideGl * 1000);
        best = std::min(best, instance.Timings.LongestSliceOutsideGl);
        // Removes this run's model and lets a frame pass, so the next run does not carry its
        // objects along.
        Destroy(instance.Root.Get());
        Step();
    }
    EXPECT_LT(best, 0.002);
}

INSTANTIATE_TEST_SUITE_P(Samples, ImportSlices,
                         testing::Values("scenes/cube-room.glb", "scenes/home-theater.glb",
                                         "avatars/vrm0_cool_spaguetti.vrm", "avatars/vrm0_witch.vrm",
                                         "avatars/vrm1_debug_robot.vrm"),
                         [](const auto& info) {
                             // Dashes are dropped for the same reason as in the sample names
                             // above.
                             std::string name = std::filesystem::path(info.param).stem().string();
                             std::erase(name, '-');
                             return name;
                         });

} // namespace

namespace {

TEST_F(GltfImport, PunctualLightsBecomeEngineLightsUnlessSwitchedOff)
{
    const auto path = testing_support::SamplePath("models/LightsPunctualLamp.glb");
    if (!path)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    const auto bytes = ReadSample(*path);
    auto lit = Import(bytes);
    std::vector<Light*> lights;
    lit.Root->GetComponentsInChildren<Light>(lights, true);
    // The document lists light definitions, so this equality fits a file that places each of its
    // lights on one node. The check below it keeps two empty lists from passing as equal.
    ASSERT_EQ(lights.size(), lit.Source->Lights.size());
    EXPECT_GT(lights.size(), 0U);
    // glTF lets a light leave out its range, but an engine light needs a positive one to reach
    // anything.
    EXPECT_GT(lights.front()->Range, 0.0F);

    gltf::ImportSettings settings;
    settings.ImportLights = false;
    auto dark = Import(bytes, settings);
    // Emptied first, so a light left over from the lit import cannot be taken for one of the dark
    // one's.
    lights.clear();
    dark.Root->GetComponentsInChildren<Light>(lights, true);
    EXPECT_TRUE(lights.empty());
}

} // namespace
