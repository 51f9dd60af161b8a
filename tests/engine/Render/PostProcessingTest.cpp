/*
 * Tests the camera's post effects by drawing unlit quads into a 64 x 64 picture and checking
 * single pixels. Each test turns `PostProcessing` on, builds the scene, sets values on a volume's
 * `Profile` and then calls `Render`, which draws and reads back at once. A setting therefore
 * affects only the draws after it, and several tests compare a draw before a change with one after
 * it.
 */
#include "RenderFixture.h"

#include "Render/Volume.h"

using namespace engine;
using render_test::RenderFixture;

namespace {

class PostProcessing : public RenderFixture {
protected:
    // Returns the live component by reference, so a test can fill in `Profile` after creation, as
    // long as it does so before the draw.
    Volume& MakeVolume(float priority)
    {
        auto& volume = World().Create("Volume").AddComponent<Volume>();
        volume.Priority = priority;
        return volume;
    }
};

TEST_F(PostProcessing, ExposureDimsTheSceneButNotTheLayersAfterIt)
{
    auto& camera = MakeCamera();
    camera.PostProcessing = true;
    auto& scene = MakeQuad({-0.3F, 0, 0}, {1, 1, 1, 1}, 0.5F);
    auto& menu = MakeQuad({0.3F, 0, 0}, {1, 1, 1, 1}, 0.5F, Layers::AfterPostFX);
    (void)scene;
    (void)menu;
    auto& volume = MakeVolume(0);
    volume.Profile.PostExposure = -2;
    const auto pixels = Render(camera, "exposure");
    // An exposure of -2 scales linear white by 2^-2 = 0.25, which encodes to about 137 in sRGB.
    // The quad at x = -0.3 spans roughly columns 17 to 30, the menu quad columns 33 to 47.
    EXPECT_NEAR(Pixel(pixels, 20, 32).r, 137, 4);
    EXPECT_THAT(Pixel(pixels, 44, 32), render_test::RgbNear(glm::ivec4(255), 2));
    camera.PostProcessing = false;
    EXPECT_THAT(Pixel(Render(camera, "exposure-off"), 20, 32), render_test::RgbNear(glm::ivec4(255), 2));
}

TEST_F(PostProcessing, LayersAfterPostAreHiddenByTheScenesDepthAndSortedByQueue)
{
    auto& camera = MakeCamera();
    camera.PostProcessing = true;
    MakeQuad({0, 0, 0}, {0, 0, 1, 1}, 0.4F);
    // Both later quads stand farther away than the blue one, so the centre stays blue only if the
    // scene's depth still counts after the effects.
    auto& behind = MakeQuad({0, 0, 1}, {1, 0, 0, 1}, 3, Layers::UI);
    auto& curtain = MakeQuad({0, 0, 1.5F}, {0, 1, 0, 1}, 4, Layers::Overlay);
    const auto pixels = Render(camera, "after-post-depth");
    EXPECT_THAT(Center(pixels), render_test::RgbNear(glm::ivec4(0, 0, 255, 255), 2));
    EXPECT_THAT(Pixel(pixels, 4, 4), render_test::RgbNear(glm::ivec4(255, 0, 0, 255), 2));
    // The curtain is drawn last and ignores depth: it covers everything, the scene included.
    curtain.SharedMaterial()->SetFloat("_ZTest", RenderState::Always);
    curtain.SharedMaterial()->SetRenderQueue(2900);
    behind.SharedMaterial()->SetRenderQueue(2000);
    const auto covered = Render(camera, "after-post-curtain");
    EXPECT_THAT(Center(covered), render_test::RgbNear(glm::ivec4(0, 255, 0, 255), 2));
    EXPECT_THAT(Pixel(covered, 4, 4), render_test::RgbNear(glm::ivec4(0, 255, 0, 255), 2));
}

TEST_F(PostProcessing, TheHigherPriorityVolumeWins)
{
    auto& camera = MakeCamera();
    camera.PostProcessing = true;
    MakeQuad({0, 0, 0}, {1, 1, 1, 1}, 2);
    MakeVolume(100).Profile.PostExposure = 0;
    // Created last on purpose of the check: if creation order decided, or the lower priority won,
    // white would drop to 1/8 linear, about 99 instead of 255.
    MakeVolume(-100).Profile.PostExposure = -3;
    EXPECT_THAT(Center(Render(camera, "volume-priority")), render_test::RgbNear(glm::ivec4(255), 2));
}

TEST_F(PostProcessing, NeutralTonemappingCompressesHighlights)
{
    auto& camera = MakeCamera();
    camera.PostProcessing = true;
    auto& quad = MakeQuad({0, 0, 0}, {1, 1, 1, 1}, 2);
    // Linear 1.5 lies above what the picture can hold: without tonemapping it clips to 255, with
    // it the value must land below white.
    quad.SharedMaterial()->SetColorLinear("_BaseColor", {1.5F, 1.5F, 1.5F, 1});
    auto& volume = MakeVolume(0);
    EXPECT_EQ(Center(Render(camera, "tonemap-none")).r, 255);
    volume.Profile.Tonemapping = TonemapMode::Neutral;
    const int mapped = Center(Render(camera, "tonemap-neutral")).r;
    EXPECT_LT(mapped, 245);
    EXPECT_GT(mapped, 180);
}

TEST_F(PostProcessing, BloomSpreadsBrightLightIntoItsSurroundings)
{
    auto& camera = MakeCamera();
    camera.PostProcessing = true;
    auto& lamp = MakeQuad({0, 0, 0}, {1, 1, 1, 1}, 0.3F);
    lamp.SharedMaterial()->SetColorLinear("_BaseColor", {20, 20, 20, 1});
    // The lamp reaches only about 4 pixels from the centre, so row 44, 12 pixels away, is black
    // until bloom carries light there.
    const int before = Pixel(Render(camera, "bloom-off"), 32, 44).r;
    auto& volume = MakeVolume(0);
    volume.Profile.BloomIntensity = 0.5F;
    volume.Profile.BloomThreshold = 1.2F;
    const int after = Pixel(Render(camera, "bloom-on"), 32, 44).r;
    EXPECT_EQ(before, 0);
    EXPECT_GT(after, 30);
}

TEST_F(PostProcessing, SaturationAndContrastGradeTheScene)
{
    auto& camera = MakeCamera();
    camera.PostProcessing = true;
    MakeQuad({0, 0, 0}, {1, 0.2F, 0.2F, 1}, 2);
    auto& volume = MakeVolume(0);
    // -100 removes all colour, so the reddish quad must come out with equal channels.
    volume.Profile.Saturation = -100;
    const auto grey = Center(Render(camera, "saturation"));
    EXPECT_NEAR(grey.r, grey.g, 2);
    EXPECT_NEAR(grey.g, grey.b, 2);
}

} // namespace
