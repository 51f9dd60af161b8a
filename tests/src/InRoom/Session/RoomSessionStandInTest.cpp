#include "InRoom/Session/RoomSession.h"

#include "Core/Files.h"
#include "Home/Rig/PlayerRig.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/Presence/RoomCast.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Render/Material.h"
#include "Render/Renderer.h"
#include "RoomSessionFixture.h"
#include "support/StandInProcess.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using namespace quamel;

namespace {

constexpr int Width = 960;
constexpr int Height = 540;

/// The captured screen, read in the desktop's own terms: `u` from its left edge, `t` from its top, 0 to 1.
struct ScreenPicture {
    engine::ImagePixels Pixels;
    glm::vec2 TopLeft;
    glm::vec2 BottomRight;

    glm::ivec3 At(float u, float t) const
    {
        const int x = static_cast<int>(TopLeft.x + u * (BottomRight.x - TopLeft.x));
        const int y = static_cast<int>(TopLeft.y + t * (BottomRight.y - TopLeft.y));
        const auto i = static_cast<std::size_t>((y * Pixels.Width + x) * 4);
        return {Pixels.Rgba[i], Pixels.Rgba[i + 1], Pixels.Rgba[i + 2]};
    }
    /// Over a box of the desktop: how many of its sampled pixels match, and their mean blue.
    int Count(glm::vec2 from, glm::vec2 to, const std::function<bool(glm::ivec3)>& match) const
    {
        int count = 0;
        for (float t = from.y; t < to.y; t += 0.005F)
            for (float u = from.x; u < to.x; u += 0.0025F)
                count += match(At(u, t));
        return count;
    }
    float MeanBlue(glm::vec2 from, glm::vec2 to) const
    {
        float sum = 0;
        int samples = 0;
        for (float t = from.y; t < to.y; t += 0.01F)
            for (float u = from.x; u < to.x; u += 0.01F, ++samples)
                sum += static_cast<float>(At(u, t).b);
        return samples ? sum / static_cast<float>(samples) : 0;
    }
};

bool NearWhite(glm::ivec3 c)
{
    return c.r > 190 && c.g > 190 && c.b > 190;
}

glm::vec2 OnScreen(engine::Camera& camera, glm::vec3 world)
{
    const glm::vec4 clip = camera.ProjectionMatrix(static_cast<float>(Width) / Height) * camera.WorldToCameraMatrix()
                           * glm::vec4(world, 1);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return {(ndc.x + 1) * 0.5F * Width, (ndc.y + 1) * 0.5F * Height};
}

/// The host's desktop in each video codec that the headset offers.
class RoomSessionStandInTest : public session_testing::RoomSessionFixture,
                               public testing::WithParamInterface<const char*> {};

TEST_P(RoomSessionStandInTest, TheHostsDesktopReachesTheScreenUprightAndUnmirrored)
{
    std::string error;
    ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    testing_support::StandInProcess standIn(DataDir / "standin-stderr.log", std::nullopt, GetParam());
    HandOver("123456", standIn.Url);

    // Straight in front of the screen, so that the desktop's rectangle maps onto the picture without perspective.
    constexpr glm::vec3 ScreenCentre{0, 1.6F, 3.9F};
    constexpr glm::vec2 ScreenSize{3.2F, 1.8F};
    engine::Object& rig = PlayerRig::Build(World(), {0, 0, 1.9F});
    rig.Transform.Find("TrackingSpace")->Find("CenterEyeAnchor")->SetLocalPosition({0, 1.6F, 0});
    RoomSession& session = Start(/*withOverlay=*/false);
    auto& cast = World().Create("RoomCast").AddComponent<RoomCast>();
    DesktopScreenSurface& screen =
        DesktopScreenSurface::Build(World(), ScreenCentre, glm::quat(1, 0, 0, 0), ScreenSize);
    cast.ScreenSurface = &screen;

    ASSERT_TRUE(WaitFor([&] { return Logged("[RoomSession] transforms DC open"); }));
    EXPECT_TRUE(WaitFor([&] { return Logged("[RoomStateSync] received room.state"); })) << "the host says its state";
    EXPECT_TRUE(session.Connected());
    const engine::Ref<engine::Renderer> renderer = screen.TargetRenderer;
    ASSERT_TRUE(WaitFor([&] { return renderer->SharedMaterial()->GetTexture("_BaseMap") != nullptr; }));
    EXPECT_TRUE(Logged("[RoomCast] OnRemoteVideoTrack stream_id=quamel-desktop screenSurfaceNull=False"));
    // The first picture reaches the screen as it arrives, or, when it came during a long frame, as the screen binds.
    EXPECT_TRUE(Logged("[DesktopScreenSurface] texture received #1 1280x720")
                || Logged("[DesktopScreenSurface] track already had texture 1280x720 at bind-time; applying eagerly."));
    // A few more frames, so that the loader has faded and the newest picture is the one drawn.
    for (int i = 0; i < 10; ++i)
        Step(0.05);

    engine::Camera& camera = *engine::Camera::Main();
    const auto png = engine::Image::CaptureCameraPngNow(camera, Width, Height);
    if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"))
        (void)engine::Files::WriteAtomic(std::filesystem::path(folder)
                                             / ("standin-desktop-on-screen-" + std::string(GetParam()) + ".png"),
                                         std::string(png.begin(), png.end()));
    const glm::vec2 half = ScreenSize * 0.5F;
    const ScreenPicture desktop{engine::Image::Decode(png),
                                OnScreen(camera, ScreenCentre + glm::vec3(-half.x, half.y, 0)),
                                OnScreen(camera, ScreenCentre + glm::vec3(half.x, -half.y, 0))};
    ASSERT_LT(desktop.TopLeft.x, desktop.BottomRight.x);
    ASSERT_GT(desktop.TopLeft.y, desktop.BottomRight.y) << "rows count from the bottom";

    // The desktop's background runs from dark at its top to a lighter blue at its bottom.
    const float topBlue = desktop.MeanBlue({0.72F, 0.02F}, {0.95F, 0.09F});
    const float bottomBlue = desktop.MeanBlue({0.72F, 0.91F}, {0.95F, 0.98F});
    EXPECT_NEAR(topBlue, 64, 20);
    EXPECT_NEAR(bottomBlue, 140, 25);
    // Its white title stands at the top left, and nothing mirrors it at the top right.
    const int titleLeft = desktop.Count({0.04F, 0.06F}, {0.38F, 0.17F}, NearWhite);
    const int titleRight = desktop.Count({0.62F, 0.06F}, {0.96F, 0.17F}, NearWhite);
    EXPECT_GT(titleLeft, 200);
    EXPECT_LT(titleRight, titleLeft / 20);
}

INSTANTIATE_TEST_SUITE_P(Codecs, RoomSessionStandInTest, testing::Values("vp8", "h264"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
