/*
 * Checks the free-flying camera by feeding it keys and clicks and reading back its transform,
 * pause state, screenshots and menu. MakeFlycam builds the camera, Frame presses keys afresh and
 * advances the scene, and ClickAt works the menu. Tests that draw or take shots start the graphics
 * first and stop if that fails. The button positions hold for a window of Screen's size, which
 * must be set before clicking.
 */
#include "Home/Desktop/Flycam.h"
#include "Canvas/ScreenGui.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/Image.h"
#include "Scene/Engine.h"
#include "Xr/DesktopInput.h"
#include "support/EngineFixture.h"

using namespace quamel;
using Key = engine::DesktopInput::Key;

namespace {

class FlycamTest : public testing_support::EngineFixture {
protected:
    // The rotation is set before the Flycam is added, so the component finds its starting angles
    // in place.
    Flycam& MakeFlycam(glm::vec3 euler = glm::vec3(0))
    {
        engine::Object& object = World().Create("Flycam");
        object.Transform.SetRotation(engine::Rotation::Euler(euler));
        object.AddComponent<engine::Camera>();
        return object.AddComponent<Flycam>();
    }

    /// One frame with these keys held (and pressed, when they were up before).
    void Frame(std::initializer_list<Key> keys, double seconds = 0.1)
    {
        // Releasing all the keys and beginning a second frame makes "up" their previous state, so
        // a listed key counts as newly pressed even if the last call held it too. The scene is
        // stepped just once and does not run a frame with the keys released.
        engine::DesktopInput::BeginFrame();
        for (int key = 0; key < static_cast<int>(Key::Count); ++key)
            engine::DesktopInput::SetKey(static_cast<Key>(key), false);
        engine::DesktopInput::BeginFrame();
        for (Key key : keys)
            engine::DesktopInput::SetKey(key, true);
        Step(seconds);
    }

    /// A left click at a point of the screen, over two frames.
    void ClickAt(glm::vec2 pointer)
    {
        // Press and release get a frame each, so the menu can see both halves of the click.
        for (const bool down : {true, false}) {
            engine::DesktopInput::BeginFrame();
            engine::DesktopInput::SetPointer(pointer);
            engine::DesktopInput::SetButton(engine::DesktopInput::MouseButton::Left, down);
            Step();
        }
    }

    static constexpr glm::vec2 Screen{1280, 720};
    /// The menu's buttons, 240 x 48: Resume 40 px in and 80 px down from the box's corner, Quit 12 px below it.
    static constexpr glm::vec2 MenuCorner = (Screen - Flycam::MenuSize) * 0.5F;
    // Half of 240 by 48 is added to the button's corner, so the click lands on its centre, 160
    // right and 104 down from the box's corner.
    static constexpr glm::vec2 ResumeAt = MenuCorner + glm::vec2(40 + 120, 80 + 24);
    static constexpr glm::vec2 QuitAt = ResumeAt + glm::vec2(0, 48 + 12);
};

TEST_F(FlycamTest, ACameraLookingUpKeepsLookingUpAndTakesTheMainTag)
{
    Flycam& flycam = MakeFlycam({-10, 30, 0});
    Frame({});
    // The pitch of -10 reads back as 350. Clamping that number as it stands to an upper limit
    // would swing the camera down.
    EXPECT_NEAR(flycam.Transform().EulerAngles().x, 350, 1e-3F);
    EXPECT_NEAR(flycam.Transform().EulerAngles().y, 30, 1e-3F);
    // MakeFlycam sets no tag, so being the main camera is the component's own doing.
    EXPECT_EQ(engine::Camera::Main(), flycam.Object().GetComponent<engine::Camera>());
}

TEST_F(FlycamTest, FlyingDiagonallyIsNoFasterAndShiftTriples)
{
    Flycam& flycam = MakeFlycam({-30, 0, 0});
    Frame({});
    Frame({Key::W, Key::E}, 1.0);
    EXPECT_NEAR(glm::length(flycam.Transform().Position()), 3, 1e-3F);
    EXPECT_NEAR(flycam.Transform().Position().x, 0, 1e-4F);
    flycam.Transform().SetPosition(glm::vec3(0));
    // Sideways movement is not tilted by the pitch, so one second at 3 * 3 shows up entirely in x.
    Frame({Key::D, Key::LeftShift}, 1.0);
    EXPECT_NEAR(flycam.Transform().Position().x, 9, 1e-3F);
}

TEST_F(FlycamTest, APausedCameraNeitherTurnsNorMovesButKeepsShooting)
{
    std::string error;
    ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    Flycam& flycam = MakeFlycam();
    flycam.AutoShotIntervalSec = 0.1F; // at least 0.5 s is used
    Frame({Key::Escape});
    EXPECT_TRUE(flycam.Paused());
    // Time so far is 0.1 + 0.3 = 0.4 s, short of the 0.5 s minimum; the next 0.3 s make it 0.7 and
    // the shot is due.
    Frame({Key::W}, 0.3);
    EXPECT_EQ(flycam.Transform().Position(), glm::vec3(0));
    const auto lastShot = Flycam::ShotFolder() / "last.png";
    EXPECT_FALSE(std::filesystem::exists(lastShot));
    Frame({Key::W}, 0.3);
    EXPECT_TRUE(std::filesystem::exists(lastShot));

    Frame({Key::Escape});
    EXPECT_FALSE(flycam.Paused());
    Frame({Key::F12});
    bool named = false;
    for (const auto& entry : std::filesystem::directory_iterator(Flycam::ShotFolder()))
        named |= entry.path().filename().string().starts_with("shot-");
    EXPECT_TRUE(named);
    // A last.png left in the folder would fail the check above that none exists yet.
    std::filesystem::remove_all(Flycam::ShotFolder());
}

} // namespace

namespace {

TEST_F(FlycamTest, ThePauseMenuResumesFlyingOrQuitsFromItsButtons)
{
    std::string error;
    ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
    engine::DesktopInput::SetWindowSize(Screen);
    Flycam& flycam = MakeFlycam();
    Frame({});
    EXPECT_TRUE(engine::DesktopInput::CursorLocked());

    Frame({Key::Escape});
    ASSERT_TRUE(flycam.Paused());
    EXPECT_FALSE(engine::DesktopInput::CursorLocked());
    Frame({});
    engine::RenderTextureDesc desc;
    desc.Width = static_cast<int>(Screen.x);
    desc.Height = static_cast<int>(Screen.y);
    desc.Srgb = false;
    engine::RenderTexture frame(desc);
    engine::Graphics::DrawCamera(*flycam.Object().GetComponent<engine::Camera>(), frame);
    // Read before the menu is drawn into the same target, to have the bare picture for comparison.
    const engine::ReadbackResult plain = engine::Graphics::ReadPixels(frame);
    engine::ui::ScreenGui::DrawOver(frame);
    const engine::ReadbackResult menu = engine::Graphics::ReadPixels(frame);
    if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES"))
        engine::Image::WriteFile(std::filesystem::path(folder) / "flycam-pause-menu.png",
                                 engine::Image::EncodePng(menu.Width, menu.Height, menu.Rgba));
    // The veil darkens the whole picture, its corner included.
    EXPECT_LT(menu.Rgba[2] + 0, plain.Rgba[2] * 0.5F);

    // Ten pixels outside the box's corner: a click beside the menu must not resume.
    ClickAt(MenuCorner - glm::vec2(10));
    EXPECT_TRUE(flycam.Paused());
    ClickAt(ResumeAt);
    EXPECT_FALSE(flycam.Paused());
    EXPECT_TRUE(engine::DesktopInput::CursorLocked());
    // While flying there is no menu to click.
    ClickAt(QuitAt);
    EXPECT_FALSE(Engine().QuitRequested());

    Frame({Key::Escape});
    ClickAt(QuitAt);
    EXPECT_TRUE(Engine().QuitRequested());
}

} // namespace
