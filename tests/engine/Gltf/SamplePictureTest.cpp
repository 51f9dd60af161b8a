#include "GltfFixture.h"

#include "Render/Light.h"
#include "Render/RenderSettings.h"
#include "Render/SkinnedMeshRenderer.h"

using namespace engine;
using gltf_test::GltfFixture;

namespace {

/// Imports a sample and frames it from the front, as its reference picture is taken (the file's +z, which the
/// import turns into the engine's -z), under a light from behind the camera.
class SamplePicture : public GltfFixture {
protected:
    struct Shot {
        ReadbackResult Pixels;
        gltf::ImportedInstance Instance;
    };

    std::optional<Shot> Take(const char* sample, int width = 160, int height = 120,
                             gltf::Handedness conversion = gltf::Handedness::NegateZ)
    {
        const auto path = testing_support::SamplePath(sample);
        if (!path)
            return std::nullopt;
        gltf::ImportSettings settings;
        settings.ImportLights = false;
        settings.Conversion = conversion;
        Shot shot{{}, Import(ReadSample(*path), settings)};
        shot.Instance.ShowMeshes();
        Bounds bounds = Framed(*shot.Instance.Root);
        const float radius = std::max({bounds.Extents.x, bounds.Extents.y * width / float(height), 0.01F});
        const float distance = radius / std::tan(glm::radians(30.0F) / 2.0F) + bounds.Extents.z;
        // An avatar faces +z: look at it from there.
        const float side = conversion == gltf::Handedness::NegateZ ? -1.0F : 1.0F;
        auto& camera = MakeCamera(bounds.Center + glm::vec3(0, 0, side * distance), {0, 0, -side}, 30);
        camera.FarClip = distance * 4;
        camera.NearClip = 0.01F;
        {
            RenderSettings::SetAmbientLight(glm::vec4(0.2F, 0.2F, 0.2F, 1));
            auto& sun = World().Create("Sun").AddComponent<Light>();
            sun.Type = LightType::Directional;
            sun.Transform().SetRotation(Rotation::LookRotation(glm::normalize(glm::vec3(0.3F, -0.4F, -side))));
        }
        shot.Pixels = Render(camera, std::filesystem::path(sample).stem().string(), width, height);
        return shot;
    }

    static Bounds Framed(Object& root)
    {
        std::vector<Renderer*> renderers;
        root.GetComponentsInChildren<Renderer>(renderers, true);
        Bounds bounds = renderers.front()->WorldBounds();
        for (Renderer* renderer : renderers)
            bounds.Encapsulate(renderer->WorldBounds());
        return bounds;
    }

    /// The mean colour of a rectangle given in shares of the picture, from its bottom-left corner.
    static glm::vec3 Mean(const ReadbackResult& pixels, float x0, float y0, float x1, float y1)
    {
        glm::dvec3 sum(0);
        int count = 0;
        for (int y = int(y0 * pixels.Height); y < int(y1 * pixels.Height); ++y)
            for (int x = int(x0 * pixels.Width); x < int(x1 * pixels.Width); ++x) {
                sum += glm::dvec3(glm::vec3(Pixel(pixels, x, y)));
                ++count;
            }
        return glm::vec3(sum / double(std::max(count, 1)));
    }
};

class EverySample : public SamplePicture, public testing::WithParamInterface<const char*> {};

TEST_P(EverySample, ShowsSomethingWhereItIsFramed)
{
    auto shot = Take(GetParam());
    if (!shot)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    EXPECT_GT(glm::length(Mean(shot->Pixels, 0.3F, 0.3F, 0.7F, 0.7F)), 10.0F);
}

INSTANTIATE_TEST_SUITE_P(Samples, EverySample,
                         testing::Values("models/BoxInterleaved.glb", "models/SimpleSparseAccessor.glb",
                                         "models/OrientationTest.glb", "models/VertexColorTest.glb",
                                         "models/UnlitTest.glb", "models/EmissiveStrengthTest.glb",
                                         "models/NegativeScaleTest.glb", "models/TextureSettingsTest.glb",
                                         "models/TextureTransformTest.glb", "models/AlphaBlendModeTest.glb",
                                         "models/LightsPunctualLamp.glb", "scenes/cube-room.glb",
                                         "scenes/home-theater.glb"),
                         [](const auto& info) {
                             std::string name = std::filesystem::path(info.param).stem().string();
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(SamplePicture, AnAvatarStandsInItsBindPoseFacingForward)
{
    auto shot = Take("avatars/vrm0_witch.vrm", 120, 160, gltf::Handedness::NegateX);
    if (!shot)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    // The bounds of the rest pose hold the figure: its middle is covered, the corners above the shoulders are not.
    EXPECT_GT(glm::length(Mean(shot->Pixels, 0.4F, 0.4F, 0.6F, 0.6F)), 20.0F);
    EXPECT_LT(glm::length(Mean(shot->Pixels, 0.0F, 0.9F, 0.1F, 1.0F)), 5.0F);
}

} // namespace
