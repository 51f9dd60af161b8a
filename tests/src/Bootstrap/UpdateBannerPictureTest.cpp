/*
 * Renders the update banner in the procedural Home room as the player's eye sees it and checks the
 * resulting picture. The test serves a forced update, builds room, rig and banner, and waits until
 * the banner reports that it is ready. It then captures the camera as a PNG and decodes it again.
 * The panel's corners, projected to pixels, say where to look, and counts of red, light and coral
 * pixels show that the forced line, the text and the button were drawn.
 */
#include "Bootstrap/UpdateBanner.h"
#include "Bootstrap/UpdateBannerPanel.h"
#include "Canvas/Canvas.h"
#include "Core/Files.h"
#include "Home/ProceduralRoom.h"
#include "Home/Rig/PlayerRig.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Scene/Object.h"
#include "src/Bootstrap/UpdaterFixture.h"

#include <cstdlib>

using namespace updater_test;
using quamel::UpdateBannerPanel;

namespace {

/// About as many pixels to the degree as a headset's eye has.
constexpr int Width = 1920;
constexpr int Height = 1080;

class UpdateBannerPictureTest : public UpdaterFixture {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so nothing is captured without
    // running graphics.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    }

    glm::vec2 OnScreen(engine::Camera& camera, glm::vec3 world) const
    {
        const glm::vec4 clip = camera.ProjectionMatrix(static_cast<float>(Width) / Height)
                               * camera.WorldToCameraMatrix() * glm::vec4(world, 1);
        // Dividing by w gives -1 to 1 across the view, which the next line maps to pixels counted
        // from the lower left: 0 becomes 960 across and 540 up. The point must lie in front of the
        // camera.
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        return {(ndc.x + 1) * 0.5F * Width, (ndc.y + 1) * 0.5F * Height};
    }
};

TEST_F(UpdateBannerPictureTest, AtTheSpawnTheBannerReadsAboveWhereTheMenuOpens)
{
    PlayHeadset(41);
    // The second 42 makes the update forced for the installed 41, which brings up the red line
    // counted below.
    auto manifest = Offer(42, 42);
    manifest.release_notes = "Faster joins, <b>clearer</b> voices and a <color=#8CF>new</color> Home.";
    Serve(manifest);
    StartUpdater();
    quamel::BuildProceduralRoom(World());
    engine::Object& rig = quamel::PlayerRig::Build(World());
    // Lifts the eye to the height the panel is meant to be seen from. The results of Find are used
    // unchecked, so both names must match the rig's.
    rig.Transform.Find("TrackingSpace")
        ->Find("CenterEyeAnchor")
        ->SetLocalPosition({0, UpdateBannerPanel::EyeHeight, 0});
    quamel::UpdateBanner& banner = UpdateBannerPanel::Build(World(), rig);
    ASSERT_TRUE(RunUntilLogged("[UpdateBanner] visible (ready)"));
    Step(0.1, 2); // the button's colour fades to its enabled look

    engine::Camera& camera = *engine::Camera::Main();
    const auto png = engine::Image::CaptureCameraPngNow(camera, Width, Height);
    // When the variable names a folder, the picture is also kept there for a look by eye. The
    // result is dropped, so a failed write does not fail the test.
    if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"))
        (void)engine::Files::WriteAtomic(std::filesystem::path(folder) / "update-banner-home.png",
                                         std::string(png.begin(), png.end()));
    const engine::ImagePixels pixels = engine::Image::Decode(png);
    const auto at = [&](int x, int y) {
        // Four bytes per pixel, row after row: x = 2, y = 1 starts at (1920 + 2) * 4 = 7688. The
        // position is not checked against the picture's bounds.
        const auto i = static_cast<std::size_t>((y * Width + x) * 4);
        return glm::ivec3(pixels.Rgba[i], pixels.Rgba[i + 1], pixels.Rgba[i + 2]);
    };

    // The whole panel is in view, and its lower edge stands above the top of a menu opened straight ahead.
    const engine::ui::Canvas& canvas = *banner.Object().GetComponent<engine::ui::Canvas>();
    const glm::vec2 low =
        OnScreen(camera, canvas.CanvasToWorld({-UpdateBannerPanel::Size.x / 2, -UpdateBannerPanel::Size.y / 2}));
    const glm::vec2 high = OnScreen(camera, canvas.CanvasToWorld(UpdateBannerPanel::Size / 2.0F));
    EXPECT_GT(low.x, 0);
    EXPECT_LT(high.x, Width);
    EXPECT_LT(high.y, Height);
    // A point 0.15 above eye height, 0.4 to the side and 1.3 ahead. Pixel rows grow upwards, so a
    // larger y is higher, and the panel must clear this point by more than 4 pixels.
    const glm::vec2 menuTop = OnScreen(camera, {0.4F, UpdateBannerPanel::EyeHeight - 0.15F + 0.3F, 1.3F});
    EXPECT_GT(low.y, menuTop.y + 4);

    // The red forced line, the strong text and the coral button are all on the panel (rows count from the bottom).
    int red = 0;
    int text = 0;
    int coral = 0;
    for (int y = static_cast<int>(low.y); y < static_cast<int>(high.y); ++y)
        for (int x = static_cast<int>(low.x); x < static_cast<int>(high.x); ++x) {
            const glm::ivec3 c = at(x, y);
            // Each test adds 0 or 1. The green ranges do not overlap (61 to 109 coral, 111 to 159
            // red, above 200 text), so no pixel counts twice.
            red += c.r > 200 && c.g > 110 && c.g < 160 && c.b > 110 && c.b < 160;
            text += c.r > 200 && c.g > 200 && c.b > 200;
            coral += c.r > 200 && c.g > 60 && c.g < 110 && c.b > 80 && c.b < 130;
        }
    EXPECT_GT(red, 200);
    EXPECT_GT(text, 400);
    EXPECT_GT(coral, 2000);
}

} // namespace
