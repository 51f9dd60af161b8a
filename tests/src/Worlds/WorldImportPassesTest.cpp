/*
 * Checks what a GLB model looks like after the import and the passes that follow it. A fixture
 * reads a sample model, imports it and runs the light, texture, occlusion and transparency passes
 * over the result. It returns the instance and leaves the findings of the light and alpha passes
 * in two fields, which the tests compare with the scene itself. A test skips itself when its
 * sample cannot be found.
 */
#include "Worlds/GlbLightImporter.h"
#include "Worlds/GlbTextureRescue.h"
#include "Worlds/GlbTransparency.h"
#include "Worlds/QuamelForceLitMaterialGenerator.h"
#include "Worlds/WorldLoader.h"
#include "Worlds/WorldRenderers.h"

#include "Render/Light.h"
#include "engine/Render/RenderFixture.h"
#include "support/Samples.h"

#include <fstream>
#include <iterator>

using namespace quamel;

namespace {

class WorldImportPassesTest : public render_test::RenderFixture {
protected:
    // The floor is static, so a value left behind by one test would reach the next one in the same
    // process.
    void TearDown() override { WorldLoader::AlbedoFloor = 0; }

    /// The sample's bytes, or empty when the samples are not here.
    static engine::Bytes Sample(std::string_view name)
    {
        const auto path = testing_support::SamplePath(name);
        if (!path)
            return {};
        std::ifstream file(*path, std::ios::binary);
        return engine::Bytes(std::istreambuf_iterator<char>(file), {});
    }

    /// The import and the passes in the order a world load runs them.
    engine::gltf::ImportedInstance ImportWorld(const engine::Bytes& bytes,
                                               std::shared_ptr<engine::gltf::MaterialGenerator> materials =
                                                   std::make_shared<QuamelForceLitMaterialGenerator>())
    {
        engine::gltf::ImportSettings settings;
        settings.Path = "scene.glb";
        settings.Materials = std::move(materials);
        // The importer's own lights stay off because GlbLightImporter adds them below. With both
        // at work the lamp test would find more lights than Lights.LightsImported reports.
        settings.ImportLights = false;
        auto instance = Await(engine::gltf::ImportGlb(bytes, settings), 60);
        instance.ShowMeshes();
        Lights = GlbLightImporter::ImportLights(bytes, instance);
        GlbTextureRescue::Rescue(bytes, *instance.Root);
        WorldLoader::NeutraliseAmbientOcclusion(*instance.Root);
        Alpha = GlbTransparency::Apply(bytes, *instance.Root);
        return instance;
    }

    // ImportWorld fills both fields and overwrites them on a further call, so they describe the
    // last import only.
    GlbLightImporter::ImportResult Lights;
    GlbTransparency::Result Alpha;
};

TEST_F(WorldImportPassesTest, AWorldWithEveryAlphaModeDrawsItsCutOutsAndBlendsAfterThePasses)
{
    const auto bytes = Sample("models/AlphaBlendModeTest.glb");
    if (bytes.empty())
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    auto instance = ImportWorld(bytes);

    EXPECT_FALSE(Lights.DeclaresKhrLights);
    EXPECT_GT(Alpha.Materials, 0);
    EXPECT_GT(Alpha.KeptMask, 0);
    EXPECT_GT(Alpha.KeptBlend + Alpha.ForcedOpaque, 0);
    for (const auto& [renderer, material] : DistinctMaterialsUnder(*instance.Root)) {
        SCOPED_TRACE(material->Name);
        EXPECT_EQ(material->Shader()->Kind, engine::ShaderKind::Lit);
        EXPECT_EQ(material->GetFloat("_Cull"), 0);
        const bool transparent = GlbTransparency::LastTransparentMaterials().contains(material.get());
        // The set of transparent materials and the render queue must agree in both directions: a
        // member lies above 2000, any other material at 2000 or below.
        EXPECT_EQ(transparent, material->RenderQueue() > 2000);
    }

    // The box grows from a real renderer's bounds, so no default box at the origin can widen it.
    // front() needs at least one renderer.
    engine::Bounds bounds = RenderersUnder(*instance.Root).front()->WorldBounds();
    for (engine::Renderer* renderer : RenderersUnder(*instance.Root))
        bounds.Encapsulate(renderer->WorldBounds());
    auto& sun = World().Create("Sun");
    // The light travels towards +z, as the camera looks, so it falls on the side of the model that
    // is in view.
    sun.Transform.SetRotation(engine::Rotation::LookRotation({0.3F, -0.4F, 1}));
    sun.AddComponent<engine::Light>().Type = engine::LightType::Directional;
    engine::RenderSettings::SetAmbientLight(glm::vec4(0.35F, 0.35F, 0.4F, 1));
    const float distance = glm::length(bounds.Size()) * 0.8F;
    auto& camera = MakeCamera(bounds.Center - glm::vec3(0, 0, distance), {0, 0, 1}, 45);
    camera.BackgroundColor = {0.2F, 0.25F, 0.35F, 1};
    const auto pixels = Render(camera, "world-passes-alpha-modes", 640, 400);
    // The colour is the camera's background in bytes: 0.2 * 255 = 51, 0.25 * 255 = 64 and 0.35 *
    // 255 = 89, rounded. A centre pixel of that colour would mean that nothing was drawn there.
    EXPECT_NE(Center(pixels), glm::ivec4(51, 64, 89, 255)) << "the model is in view";
}

TEST_F(WorldImportPassesTest, MaterialsMarkedUnlitAreImportedLit)
{
    const auto bytes = Sample("models/UnlitTest.glb");
    if (bytes.empty())
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    // The default generator serves as the control: it shows that the file itself asks for unlit,
    // so the lit result below must come from the force-lit generator.
    const auto unlit = ImportWorld(bytes, std::make_shared<engine::gltf::DefaultMaterialGenerator>());
    const auto lit = ImportWorld(bytes);
    // An empty list would let the loop over the lit materials pass without checking one.
    ASSERT_FALSE(lit.Materials.empty());
    for (const auto& material : unlit.Materials)
        EXPECT_EQ(material->Shader()->Kind, engine::ShaderKind::Unlit) << "the file marks them unlit";
    for (const auto& material : lit.Materials)
        EXPECT_EQ(material->Shader()->Kind, engine::ShaderKind::Lit) << material->Name;
}

TEST_F(WorldImportPassesTest, AFilesPunctualLampLightsItsNode)
{
    const auto bytes = Sample("models/LightsPunctualLamp.glb");
    if (bytes.empty())
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    const auto instance = ImportWorld(bytes);
    EXPECT_TRUE(Lights.DeclaresKhrLights);
    EXPECT_GT(Lights.LightsImported, 0);
    std::vector<engine::Light*> lights;
    instance.Root->GetComponentsInChildren<engine::Light>(lights, true);
    EXPECT_EQ(static_cast<int>(lights.size()), Lights.LightsImported) << "the importer added none of its own";
    for (const engine::Light* light : lights) {
        EXPECT_EQ(light->Shadows, engine::LightShadows::None);
        EXPECT_LE(light->Range, GlbLightImporter::MaxRange);
    }
}

} // namespace
