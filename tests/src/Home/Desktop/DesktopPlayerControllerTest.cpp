/*
 * Drives the desktop player with simulated keys, mouse motion and frames, then checks where the
 * rig stands, what the camera does, what was logged and what the HUD draws. SetUp builds the
 * floor, rig and camera but no controller, so a test can place walls or set the environment before
 * Start adds one. Input then goes through Frame or Hold, which set the keys and advance the scene.
 * Keys keep their state between frames, so a test that presses one key twice runs an empty frame
 * in between.
 */
#include "Home/Desktop/DesktopPlayerController.h"
#include "Canvas/ScreenGui.h"
#include "Core/Context.h"
#include "Home/Desktop/DesktopPlayerHud.h"
#include "InRoom/Seats/SitMarker.h"
#include "Physics/PrimitiveColliders.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Render/RenderTexture.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/DesktopInput.h"
#include "support/EngineFixture.h"

#include <cstdlib>
#include <filesystem>
#include <initializer_list>

using namespace quamel;
using Key = engine::DesktopInput::Key;

namespace {

/// The preview rig on a wide floor whose top is at height 0, its camera a child in third person.
class DesktopPlayerControllerTest : public testing_support::EngineFixture {
protected:
    void SetUp() override
    {
        engine::DesktopInput::SetSimulatesHeadset(false);
        Box("Floor", {0, -0.5F, 0}, {40, 1, 40});
        Rig = &World().Create("PlayerRig");
        engine::Object& view = World().Create("PreviewCamera", &Rig->Transform);
        view.Tag = engine::Camera::MainTag;
        view.AddComponent<engine::Camera>();
        view.Transform.SetLocalPosition({0, 1.8F, -2.6F});
    }

    // Adds the controller and runs one frame with no keys held, so the scene has updated once
    // before the test's own input. A second call adds another controller, so a test that restarts
    // destroys the old one first.
    DesktopPlayerController& Start()
    {
        Controller = &Rig->AddComponent<DesktopPlayerController>();
        Frame({});
        return *Controller;
    }

    // The size becomes the scale of a cube, so its top is at centre.y plus half of size.y: for the
    // floor, -0.5 + 0.5 = 0.
    static engine::Object& Box(const char* name, glm::vec3 centre, glm::vec3 size, float yaw = 0)
    {
        engine::Object& box = engine::PrimitiveColliders::Create(engine::PrimitiveType::Cube, name);
        box.Transform.SetPositionAndRotation(centre, engine::Rotation::Yaw(yaw));
        box.Transform.SetLocalScale(size);
        return box;
    }

    /// One frame with these keys held (and pressed, when they were up before).
    void Frame(std::initializer_list<Key> keys, double seconds = 0.02)
    {
        engine::DesktopInput::BeginFrame();
        // Goes through all the keys and not just the listed ones, so a key left out of this
        // frame's list is released. A key listed in two frames running is pressed in the first and
        // merely held in the second.
        for (int key = 0; key < static_cast<int>(Key::Count); ++key) {
            bool held = false;
            for (Key k : keys)
                held = held || k == static_cast<Key>(key);
            engine::DesktopInput::SetKey(static_cast<Key>(key), held);
        }
        Step(seconds);
    }
    void Hold(std::initializer_list<Key> keys, double seconds)
    {
        // Adding a half rounds to the nearest frame, so 1.5 s gives 75 frames even if the division
        // comes out a hair below 75.
        for (int frame = 0; frame < static_cast<int>(seconds / 0.02 + 0.5); ++frame)
            Frame(keys);
    }

    glm::vec3 RigAt() const { return Rig->Transform.Position(); }

    engine::Object* Rig = nullptr;
    // Null until Start; the auto-walk test uses that to tell whether there is an old controller to
    // destroy.
    DesktopPlayerController* Controller = nullptr;
};

TEST_F(DesktopPlayerControllerTest, KeysWalkAtOneSpeedInEveryDirectionAndShiftSprints)
{
    // Each case walks for one second from the origin, so the distance covered equals the speed: W
    // with D ends near (2.12, 0, 2.12), still 3 away, and A with Shift near x = -5.1.
    const struct {
        const char* Name;
        std::initializer_list<Key> Keys;
        glm::vec3 Direction;
        float Speed;
    } cases[] = {
        {"W", {Key::W}, {0, 0, 1}, 3},
        {"S", {Key::S}, {0, 0, -1}, 3},
        {"W and D: diagonal, no faster", {Key::W, Key::D}, glm::normalize(glm::vec3(1, 0, 1)), 3},
        {"A and Shift", {Key::A, Key::LeftShift}, {-1, 0, 0}, 3 * 1.7F},
        {"W and S cancel", {Key::W, Key::S}, {0, 0, 0}, 0},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Rig->Transform.SetPosition(glm::vec3(0));
        Hold(c.Keys, 1);
        EXPECT_NEAR(glm::distance(RigAt(), c.Direction * c.Speed), 0, 0.02F);
        EXPECT_NEAR(glm::length(Controller->WalkVelocity()), c.Speed, 1e-3F);
    }
}

TEST_F(DesktopPlayerControllerTest, AWallStopsTheWalkShortAndAnAngledOneIsSlidAlong)
{
    // The wall's near face is at 2 - 0.1 = 1.9. Two seconds at 5.1 would reach z = 10.2 on open
    // floor; here the rig has to stop at 1.6.
    Box("Wall", {0, 1.5F, 2}, {30, 3, 0.2F});
    Start();
    Hold({Key::W, Key::LeftShift}, 2);
    EXPECT_NEAR(RigAt().z, 1.9F - 0.25F - 0.05F, 0.01F);

    // The sideways share of the sprint is 5.1 * sin 40, about 3.3 a second. Keeping it after
    // contact carries x well past 3, whereas stopping dead at z = 1.6 would leave x near 1.3.
    Rig->Transform.SetPositionAndRotation(glm::vec3(0), engine::Rotation::Yaw(40));
    Hold({Key::W, Key::LeftShift}, 2);
    EXPECT_LT(RigAt().z, 1.9F - 0.25F + 0.01F);
    EXPECT_GT(RigAt().x, 3) << "it slid along the wall";
    EXPECT_NEAR(RigAt().y, 0, 1e-3F) << "a sweep never lifts the rig";
}

TEST_F(DesktopPlayerControllerTest, SpaceJumpsAndTheRigLandsWhereItStood)
{
    Start();
    Frame({Key::Space});
    EXPECT_FALSE(Controller->IsGrounded());
    EXPECT_GT(Controller->VerticalVelocity(), 4);
    Hold({}, 1.5);
    EXPECT_TRUE(Controller->IsGrounded());
    // Compared exactly, so landing has to set the rig to the floor's height and not merely come
    // close to it.
    EXPECT_EQ(RigAt().y, 0);

    Controller->ResetVerticalState();
    Rig->Transform.SetPosition({0, 3, 0});
    Hold({}, 1.5);
    EXPECT_EQ(RigAt().y, 0) << "put somewhere high, it falls to the floor";
}

TEST_F(DesktopPlayerControllerTest, AutoWalkIsOnForAnyValueButZeroOrEmpty)
{
    const struct {
        const char* Value;
        bool Walks;
    } cases[] = {{"1", true}, {"yes", true}, {"0", false}, {"", false}};
    // The variable is set before Start and each case replaces the controller, so AutoWalk is asked
    // of one made under this case's value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        engine::Env::Set("QUAMEL_PREVIEW_AUTOWALK", c.Value);
        Rig->Transform.SetPosition(glm::vec3(0));
        if (Controller)
            engine::Destroy(Controller);
        Start();
        EXPECT_EQ(Controller->AutoWalk(), c.Walks);
    }
    // The last case did not walk, so the rig is still at the origin. At 3 a second, 3.5 seconds
    // bring it to about 10.5, which leaves some slack above 9.
    engine::Env::Set("QUAMEL_PREVIEW_AUTOWALK", "1");
    engine::Destroy(Controller);
    Start();
    // Lines logged by the earlier controllers must not count towards the checks below.
    Logs.clear();
    Hold({}, 3.5);
    EXPECT_GT(RigAt().z, 9) << "it walks forward by itself";
    EXPECT_GE(CountLogged("[DesktopPlayerController] pos=("), 6);
    EXPECT_TRUE(Logged("grounded=False vy=")) << "and jumped at 3 s";
}

TEST_F(DesktopPlayerControllerTest, ETakesTheNearestSeatInReachAndNothingFartherAway)
{
    // From the origin the seats are about 0.98, 0.71 and 3 away. The nearest stands in the middle
    // of the list, so neither the first nor the last one made can pass for it.
    const struct {
        const char* Id;
        glm::vec3 At;
        float Yaw;
    } seats[] = {{"far", {0.9F, 0, 0.4F}, 90}, {"near", {-0.5F, 0, 0.5F}, 180}, {"out", {3, 0, 0}, 0}};
    for (const auto& s : seats) {
        engine::Object& seat = World().Create(std::string("Seat-") + s.Id);
        seat.Transform.SetPosition(s.At);
        auto& marker = seat.AddComponent<SitMarker>();
        marker.MarkerId = s.Id;
        marker.SeatYaw = s.Yaw;
    }
    Start();
    Frame({Key::E});
    EXPECT_NEAR(RigAt().x, -0.5F, 1e-4F);
    EXPECT_NEAR(RigAt().z, 0.5F, 1e-4F);
    EXPECT_TRUE(Logged("[DesktopPlayerController] sat at 'near' yaw=180\u00b0"));

    // Even the closest seat, 'out', is now about 6.7 away. The empty frame releases E, so the rig
    // does not stay put merely for want of a fresh press.
    Rig->Transform.SetPosition({6, 0, 6});
    Frame({});
    Frame({Key::E});
    EXPECT_EQ(RigAt(), glm::vec3(6, 0, 6));
}

TEST_F(DesktopPlayerControllerTest, VSwitchesToFirstPersonAndBackWithThePitchReset)
{
    Start();
    engine::Transform& view = engine::Camera::Main()->Transform();
    const glm::vec3 thirdPerson = view.LocalPosition();
    // A camera 2.6 behind the rig at height 1.8, pitched by 12 degrees, rises to 1.8 + 2.6 *
    // 0.208, about 2.34.
    EXPECT_NEAR(thirdPerson.y, 1.8F + 2.6F * std::sin(glm::radians(12.0F)), 1e-3F);
    Frame({Key::V});
    EXPECT_FALSE(Controller->IsThirdPerson);
    EXPECT_EQ(view.LocalPosition(), glm::vec3(0, 1.65F, 0));
    Frame({});
    Frame({Key::V});
    EXPECT_TRUE(Controller->IsThirdPerson);
    EXPECT_NEAR(glm::distance(view.LocalPosition(), thirdPerson), 0, 1e-4F);
}

TEST_F(DesktopPlayerControllerTest, TheMouseLooksOnlyOnceClickedAndEscReleasesIt)
{
    Start();
    const auto move = [&](glm::vec2 pixels, bool click) {
        engine::DesktopInput::BeginFrame();
        engine::DesktopInput::SetButton(engine::DesktopInput::MouseButton::Left, click);
        engine::DesktopInput::AddMotion(pixels);
        Step(0.02);
    };
    // The same 100 pixels are moved before and after the click: first they turn nothing, then 25
    // degrees, a quarter of a degree a pixel. The button is up again by then, so looking depends
    // on the lock and not on a held button.
    move({100, 0}, false);
    EXPECT_NEAR(engine::Rotation::YawOf(Rig->Transform.Forward()), 0, 1e-3F);
    move({0, 0}, true);
    EXPECT_TRUE(engine::DesktopInput::CursorLocked());
    move({100, 0}, false);
    EXPECT_NEAR(engine::Rotation::YawOf(Rig->Transform.Forward()), 25, 1e-3F);
    Frame({Key::Escape});
    EXPECT_FALSE(engine::DesktopInput::CursorLocked());
    EXPECT_FALSE(Controller->CursorCaptured());
}

TEST_F(DesktopPlayerControllerTest, TheHelpAndTheStatusAreWrittenOverTheWindowsPicture)
{
    std::string error;
    ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    constexpr glm::vec2 Screen{1280, 720};
    // The window gets the render target's size, so positions on the screen are also pixels of the
    // picture.
    engine::DesktopInput::SetWindowSize(Screen);
    auto& hud = Rig->AddComponent<DesktopPlayerHud>();
    Start();
    hud.Controller = Controller;
    Frame({});
    engine::RenderTextureDesc desc;
    desc.Width = static_cast<int>(Screen.x);
    desc.Height = static_cast<int>(Screen.y);
    desc.Srgb = false;
    engine::RenderTexture frame(desc);
    engine::Graphics::DrawCamera(*engine::Camera::Main(), frame);
    // Has to follow DrawCamera, so that the text lies over the picture, and precede the read-back.
    engine::ui::ScreenGui::DrawOver(frame);
    const engine::ReadbackResult shot = engine::Graphics::ReadPixels(frame);
    if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"))
        engine::Image::WriteFile(std::filesystem::path(folder) / "desktop-preview-hud.png",
                                 engine::Image::EncodePng(shot.Width, shot.Height, shot.Rgba));
    // Counts near-white pixels in a box measured from the top left. Row 12 is read from row 720 -
    // 1 - 12 = 707 of the data, at four bytes a pixel. The box must lie inside the picture, as it
    // is not clipped.
    const auto whiteIn = [&](int x0, int y0, int width, int height) {
        int white = 0;
        for (int y = y0; y < y0 + height; ++y)
            for (int x = x0; x < x0 + width; ++x) {
                // Read-backs run from the bottom row up.
                const std::size_t at = (static_cast<std::size_t>(shot.Height - 1 - y) * shot.Width + x) * 4;
                white += shot.Rgba[at] > 200 && shot.Rgba[at + 1] > 200 && shot.Rgba[at + 2] > 200;
            }
        return white;
    };
    EXPECT_GT(whiteIn(12, 12, 360, 220), 300) << "the help's lines";
    EXPECT_GT(whiteIn(1280 - 280 - 12, 12, 280, 30), 40) << "the status";
}

TEST_F(DesktopPlayerControllerTest, TheHelpShowsForEightSecondsAndHTogglesIt)
{
    auto& hud = Rig->AddComponent<DesktopPlayerHud>();
    Start();
    hud.Controller = Controller;
    EXPECT_TRUE(hud.HelpVisible());
    // Eight steps of one second, on top of Start's short frame, bring the time just past eight
    // seconds.
    Step(1, 8);
    EXPECT_FALSE(hud.HelpVisible());
    Frame({Key::H});
    EXPECT_TRUE(hud.HelpVisible());
    Frame({});
    Frame({Key::H});
    EXPECT_FALSE(hud.HelpVisible());
}

} // namespace
