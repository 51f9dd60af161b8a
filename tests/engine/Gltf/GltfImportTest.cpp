#include "GltfFixture.h"

#include "Render/MeshRenderer.h"
#include "Render/SkinnedMeshRenderer.h"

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
    EXPECT_EQ(instance.Nodes[0]->Transform.Parent(), &instance.Root->Transform);
    auto* renderer = instance.Nodes[0]->GetComponent<MeshRenderer>();
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(renderer->Enabled());
    ASSERT_EQ(renderer->Mesh->VertexCount(), 3U);
    // z negated, and the corners turned so that the front still faces the normal (now -z).
    EXPECT_EQ(renderer->Mesh->Normals[0], glm::vec3(0, 0, -1));
    EXPECT_EQ(renderer->Mesh->Indices, (std::vector<std::uint32_t>{0, 2, 1}));
    EXPECT_EQ(renderer->SharedMaterial()->Name, "Red");
    EXPECT_EQ(renderer->SharedMaterial()->GetColorLinear("_BaseColor"), glm::vec4(1, 0, 0, 1));
    instance.ShowMeshes();
    EXPECT_TRUE(renderer->Enabled());
}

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
    std::vector<Renderer*> renderers;
    instance.Root->GetComponentsInChildren<Renderer>(renderers, true);
    EXPECT_FALSE(renderers.empty());
}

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
        std::erase(name, '-');
        return name;
    });

} // namespace
