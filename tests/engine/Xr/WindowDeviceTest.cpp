/*
 * Runs a real window device on a virtual X server and checks what it makes of the keys, clicks and
 * pointer moves that xdotool sends. One server serves the whole suite, while each test gets its
 * own window and display. Events wait in the queue until a frame polls them, so a test sends input
 * with Xdo and then runs frames through RunUntil or Step before it looks at the controllers, the
 * keyboard or the picture. The drawing tests read pixels back from the window's framebuffer inside
 * the drawer, while the frame is still there.
 */
#include "Xr/Simulated/WindowDevice.h"
#include "Canvas/ScreenGui.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Xr/DesktopInput.h"
#include "Xr/SystemKeyboard.h"
#include "Xr/XrDisplay.h"
#include "support/EngineFixture.h"

#include <GLES3/gl3.h>
#include <SDL.h>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace engine;
using testing_support::EngineFixture;

namespace {

/// A virtual X server of the test's own, on a display number it picks itself, ended by its id.
class VirtualScreen {
public:
    // Starts the server in a child process and waits for its display number. Display stays empty
    // if the pipe, the fork or the start of the server fails, and the tests take that as the sign
    // to skip.
    VirtualScreen()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        _pid = fork();
        if (_pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            const int nowhere = open("/dev/null", O_WRONLY);
            dup2(nowhere, STDERR_FILENO);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x900x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            // Reached only when execlp fails. Unlike exit, _exit runs none of the exit handlers
            // and flushes none of the buffers the child copied from the test process.
            _exit(127);
        }
        // With this copy of the writing end open, the read below would wait forever for a server
        // that died before it wrote its number.
        close(fds[1]);
        // The server writes its display number and a line feed once it is ready; the two may come apart.
        std::string number;
        char digit = 0;
        // Stops at the line feed, or at the end of the pipe if the child is gone. A server that
        // writes "99" and a line feed gives the display ":99".
        while (read(fds[0], &digit, 1) == 1 && digit != '\n')
            number.push_back(digit);
        close(fds[0]);
        if (!number.empty())
            Display = ":" + number;
    }

    ~VirtualScreen()
    {
        // No child was started. The -1 must not reach kill, where it stands for every process this
        // one may signal.
        if (_pid <= 0)
            return;
        kill(_pid, SIGTERM);
        // Collects the ended child, so that it does not stay behind as a zombie.
        waitpid(_pid, nullptr, 0);
    }

    // The address for the DISPLAY variable, such as ":99"; empty when there is no server.
    std::string Display;

private:
    pid_t _pid = -1;
};

class WindowDeviceTest : public EngineFixture {
protected:
    static void SetUpTestSuite()
    {
        // Closing the window unloads Mesa's driver, which keeps allocations until exit; pinned, the leak checker
        // can still name it and let them be.
        for (const char* driver :
             {"libEGL_mesa.so.0", "libgallium_dri.so", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
            dlopen(driver, RTLD_NOW | RTLD_NODELETE);
        Screen = new VirtualScreen();
    }
    static void TearDownTestSuite()
    {
        delete Screen;
        Screen = nullptr;
    }

    void SetUp() override
    {
        // Skipping here also skips the test's body. TearDown still runs, and its reset does
        // nothing on the null Display.
        if (Screen->Display.empty())
            GTEST_SKIP() << "no Xvfb";
        // Set before the device starts, since the window is opened on the display this variable
        // names.
        setenv("DISPLAY", Screen->Display.c_str(), 1);
        auto device = std::make_unique<WindowDevice>();
        ASSERT_TRUE(device->Start()) << device->StartError();
        // Borrowed: the device moves into the display in the next line, so this pointer is good
        // only until TearDown resets Display.
        Window = device.get();
        Display = std::make_unique<XrDisplay>(Engine(), std::move(device));
        // The middle of the 1280 by 720 window. Waiting until the ray points ahead gives each test
        // the same start and shows that pointer events arrive.
        PointAt(640, 360);
        ASSERT_TRUE(RunUntil(
            [&] { return Right().Active && std::abs((Right().Aim.Rotation * glm::vec3(0, 0, 1)).x) < 0.01F; }, 5));
    }

    void TearDown() override { Display.reset(); }

    static void PointAt(int x, int y)
    {
        // The search waits until the window exists, and %1 then names the window it found, so x
        // and y count from that window's corner and not from the screen's.
        Xdo("search --sync --name '^QUAMEL$' mousemove --window %1 " + std::to_string(x) + " " + std::to_string(y));
    }

    // Runs xdotool and waits for it to end, but runs no frame. A failed ASSERT leaves only this
    // helper: the failure is recorded and the calling test goes on.
    static void Xdo(const std::string& command)
    {
        const std::string line = "DISPLAY=" + Screen->Display + " xdotool " + command + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }

    const ControllerState& Right() const { return Window->Controller(XrHand::Right); }
    const ControllerState& Left() const { return Window->Controller(XrHand::Left); }

    static inline VirtualScreen* Screen = nullptr;
    WindowDevice* Window = nullptr;
    std::unique_ptr<XrDisplay> Display;
};

TEST_F(WindowDeviceTest, OpensAt1280By720WithAnEglContextAndRunsFocused)
{
    EXPECT_EQ(Window->Width(), 1280);
    EXPECT_EQ(Window->Height(), 720);
    EXPECT_NE(Window->Gpu().Context, nullptr);
    EXPECT_NE(Window->Gpu().Config, nullptr);
    EXPECT_TRUE(Window->Focused());
    EXPECT_NEAR(Window->Input().Head.Position.y, 1.6F, 1e-5F);
}

TEST_F(WindowDeviceTest, KeysAndButtonsPlayTheControllers)
{
    // One input to send, the command that ends it, and what must hold on the device in between.
    struct Case {
        const char* Press;
        const char* Release;
        std::function<bool(const WindowDevice&)> Holds;
    };
    // The wheel is buttons 4 and 5 in X. Their "click" already contains the release, so the second
    // command only moves the pointer, and the thumbstick has to return to rest by itself.
    const Case cases[] = {
        {"keydown w", "keyup w", [](const WindowDevice& w) { return w.Controller(XrHand::Left).Thumbstick.y == 1; }},
        {"keydown s", "keyup s", [](const WindowDevice& w) { return w.Controller(XrHand::Left).Thumbstick.y == -1; }},
        {"keydown a", "keyup a", [](const WindowDevice& w) { return w.Controller(XrHand::Left).Thumbstick.x == -1; }},
        {"keydown d", "keyup d", [](const WindowDevice& w) { return w.Controller(XrHand::Left).Thumbstick.x == 1; }},
        {"mousedown 1", "mouseup 1",
         [](const WindowDevice& w) { return w.Controller(XrHand::Right).Pressed(XrButton::Trigger); }},
        {"mousedown 3", "mouseup 3",
         [](const WindowDevice& w) { return w.Controller(XrHand::Right).Pressed(XrButton::Grip); }},
        {"mousedown 2", "mouseup 2",
         [](const WindowDevice& w) { return w.Controller(XrHand::Left).Pressed(XrButton::Grip); }},
        {"keydown m", "keyup m",
         [](const WindowDevice& w) { return w.Controller(XrHand::Right).Pressed(XrButton::ThumbstickClick); }},
        {"keydown space", "keyup space",
         [](const WindowDevice& w) { return w.Controller(XrHand::Right).Pressed(XrButton::Primary); }},
        {"keydown b", "keyup b",
         [](const WindowDevice& w) { return w.Controller(XrHand::Right).Pressed(XrButton::Secondary); }},
        {"click 4", "mousemove 640 361",
         [](const WindowDevice& w) { return w.Controller(XrHand::Right).Thumbstick.y == 1; }},
        {"click 5", "mousemove 640 360",
         [](const WindowDevice& w) { return w.Controller(XrHand::Right).Thumbstick.y == -1; }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Press);
        Xdo(test.Press);
        EXPECT_TRUE(RunUntil([&] { return test.Holds(*Window); }, 5));
        Xdo(test.Release);
        // Waiting for the release keeps one case's input out of the next.
        EXPECT_TRUE(RunUntil([&] { return !test.Holds(*Window); }, 5));
    }
}

TEST_F(WindowDeviceTest, AClickOrKeyQuickerThanAFrameHoldsItsButtonForOneFrame)
{
    // Both events are queued before the next frame reads them.
    const std::pair<const char*, XrButton> cases[] = {
        {"click 1", XrButton::Trigger}, {"key m", XrButton::ThumbstickClick}, {"key space", XrButton::Primary}};
    for (const auto& [press, button] : cases) {
        SCOPED_TRACE(press);
        Xdo(press);
        // A device that looked only at the state after all queued events would find the button up
        // again and miss the press, and this wait would run out.
        ASSERT_TRUE(RunUntil([&] { return Right().Pressed(button); }, 5));
        EXPECT_TRUE(RunUntil([&] { return !Right().Pressed(button); }, 5));
    }
}

TEST_F(WindowDeviceTest, AClickPressesWhereThePointerWasWhenItCameEvenIfItMovedOnWithinTheFrame)
{
    // A long frame: the move to the left, the click and the move to the right all wait for the same poll.
    Xdo("search --sync --name '^QUAMEL$' mousemove --window %1 40 360 click 1 mousemove --window %1 1240 360");
    // The wait stops at the frame that shows the press, so the next line sees the ray of that very
    // frame.
    ASSERT_TRUE(RunUntil([&] { return Right().Pressed(XrButton::Trigger); }, 5));
    EXPECT_LT((Right().Aim.Rotation * glm::vec3(0, 0, 1)).x, -0.3F) << "the ray pointed where the click was";
    // The last move is not lost: the ray reaches x = 1240, right of the middle, afterwards.
    EXPECT_TRUE(RunUntil([&] { return (Right().Aim.Rotation * glm::vec3(0, 0, 1)).x > 0.3F; }, 5));
}

TEST_F(WindowDeviceTest, TheRightRayPointsThroughThePointerAndTheArrowsTurnTheHead)
{
    const glm::vec3 ahead = Right().Aim.Rotation * glm::vec3(0, 0, 1);
    EXPECT_NEAR(ahead.x, 0, 0.01F);
    EXPECT_NEAR(ahead.y, 0, 0.01F);

    // The top left corner: the ray's x turns negative and, as up is positive, its y turns
    // positive.
    PointAt(0, 0);
    ASSERT_TRUE(RunUntil([&] { return (Right().Aim.Rotation * glm::vec3(0, 0, 1)).x < -0.3F; }, 5));
    const glm::vec3 corner = Right().Aim.Rotation * glm::vec3(0, 0, 1);
    EXPECT_GT(corner.y, 0.3F);
    // The ray starts at the eye, so it meets what the pointer shows.
    EXPECT_EQ(Right().Aim.Position, Window->Input().Head.Position);

    // The key is held down while frames run, and the head's forward swings towards +x, its right.
    Xdo("keydown Right");
    ASSERT_TRUE(RunUntil([&] { return (Window->Input().Head.Rotation * glm::vec3(0, 0, 1)).x > 0.2F; }, 5));
    // The X server outlives this test, so a key left down would still be down for the next one.
    Xdo("keyup Right");
}

TEST_F(WindowDeviceTest, TypingGoesToTheOpenSystemKeyboardAndNotToTheControllers)
{
    auto keyboard = SystemKeyboard::Open({});
    Step();
    Xdo("type --delay 20 'Hi ws'");
    ASSERT_TRUE(RunUntil([&] { return keyboard->Text() == "Hi ws"; }, 10)) << keyboard->Text();
    // The text held both "w" and "s", the keys that otherwise push this thumbstick.
    EXPECT_EQ(Left().Thumbstick, glm::vec2(0));
    Xdo("key BackSpace");
    ASSERT_TRUE(RunUntil([&] { return keyboard->Text() == "Hi w"; }, 5));
    Xdo("key Return");
    // Return closes the keyboard as Done, and Escape closes the second one below as Canceled.
    ASSERT_TRUE(RunUntil([&] { return !keyboard->Active(); }, 5));
    EXPECT_EQ(keyboard->CurrentStatus(), SystemKeyboard::Status::Done);

    auto second = SystemKeyboard::Open({});
    Step();
    Xdo("key Escape");
    ASSERT_TRUE(RunUntil([&] { return !second->Active(); }, 5));
    EXPECT_EQ(second->CurrentStatus(), SystemKeyboard::Status::Canceled);
}

TEST_F(WindowDeviceTest, ThePreviewReadsKeysAndMouseItselfWithNoHeadsetPlayed)
{
    using Key = DesktopInput::Key;
    DesktopInput::SetSimulatesHeadset(false);
    // The right controller was active after SetUp, so a frame has to run for it to go.
    Step();
    EXPECT_FALSE(Right().Active);

    Xdo("keydown w");
    ASSERT_TRUE(RunUntil([] { return DesktopInput::Held(Key::W); }, 5));
    // RunUntil stopped at the first frame on which W was held, the one frame on which it also
    // counts as pressed.
    EXPECT_TRUE(DesktopInput::Pressed(Key::W));
    Step();
    // Pressed for one frame only, held until released; and W walks no thumbstick.
    EXPECT_FALSE(DesktopInput::Pressed(Key::W));
    EXPECT_TRUE(DesktopInput::Held(Key::W));
    EXPECT_EQ(Left().Thumbstick, glm::vec2(0));
    Xdo("keyup w");
    ASSERT_TRUE(RunUntil([] { return !DesktopInput::Held(Key::W); }, 5));

    glm::vec2 moved{0};
    // The "--" ends the options, so that -7 is taken as a distance.
    Xdo("mousemove_relative -- 12 -7");
    ASSERT_TRUE(RunUntil(
        [&] {
            // The delta belongs to a single frame, and the movement may be spread over several, so
            // it is summed until all 12 pixels have come.
            moved += DesktopInput::MouseDelta();
            return moved.x >= 12;
        },
        5));
    // Up is positive: the pointer went up by 7 pixels.
    EXPECT_EQ(moved, glm::vec2(12, 7));
    Xdo("mousedown 1");
    ASSERT_TRUE(RunUntil([] { return DesktopInput::Held(DesktopInput::MouseButton::Left); }, 5));
    EXPECT_FALSE(Right().Pressed(XrButton::Trigger));
    Xdo("mouseup 1");
    ASSERT_TRUE(RunUntil([] { return !DesktopInput::Held(DesktopInput::MouseButton::Left); }, 5));
}

TEST_F(WindowDeviceTest, TheScreenGuiDrawsOverTheWindowsPictureAndTakesItsClicks)
{
    std::string error;
    ASSERT_TRUE(Graphics::Start(&error)) << error; // on the window's context, which is current
    auto& object = World().Create("Camera");
    object.Tag = Camera::MainTag;
    auto& camera = object.AddComponent<Camera>();
    camera.ClearFlags = CameraClear::Color;
    camera.BackgroundColor = {0, 0, 1, 1};
    // Covers x from 100 to 300 and y from 80 to 140, so (200, 110) below hits its middle and (20,
    // 20) misses it.
    const ui::ScreenRect button{100, 80, 200, 60};
    // The middle of the red rectangle drawn from (600, 400) to (700, 500).
    const glm::ivec2 marked{650, 450};
    int clicks = 0;
    Lifetime owner;
    ui::ScreenGui::OnGui().Subscribe(&owner, [&] {
        // The button's result is added up, so a click that is reported on two frames would count
        // twice.
        clicks += ui::ScreenGui::Button(button, "Click");
        ui::ScreenGui::DrawRect({600, 400, 100, 100}, {1, 0, 0, 1});
    });
    // What the window holds once the frame is drawn, just before it is shown.
    glm::u8vec4 seen{0};
    Display->SetDrawer([&](const RenderTarget& target, const EyeView* eye) {
        XrDisplay::MainCameraDrawer()(target, eye);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        // GL counts rows from the bottom and the GUI from the top: in a window 720 high, row 450
        // is read at 719 - 450 = 269.
        glReadPixels(marked.x, target.Height - 1 - marked.y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &seen);
    });
    // The camera clears to pure blue, so a red pixel here can only come from the GUI drawn over
    // it.
    ASSERT_TRUE(RunUntil([&] { return seen.r > 200 && seen.b < 40; }, 5)) << int(seen.r) << " " << int(seen.b);

    PointAt(200, 110);
    Xdo("click 1");
    ASSERT_TRUE(RunUntil([&] { return clicks == 1; }, 5));
    PointAt(20, 20);
    Xdo("click 1");
    // A few more frames, so that a click wrongly taken by the button has time to be counted.
    Step(1.0 / 72, 3);
    EXPECT_EQ(clicks, 1);
}

TEST_F(WindowDeviceTest, ClosingTheWindowEndsTheSession)
{
    // What SDL makes of the window manager's close request.
    SDL_Event close{};
    close.type = SDL_QUIT;
    SDL_PushEvent(&close);
    ASSERT_TRUE(RunUntil([&] { return Window->WantsQuit(); }, 5));
    EXPECT_EQ(Window->State(), XrSessionState::Exiting);
    EXPECT_TRUE(Logged("[Xr] window closed"));
}

TEST_F(WindowDeviceTest, TheWindowShowsTheMainCameraFromTheHead)
{
    std::string error;
    ASSERT_TRUE(Graphics::Start(&error)) << error;
    // The renderer must take over the window's context; with another one, the drawing would not
    // land in this window.
    EXPECT_EQ(Graphics::Handles().Context, Window->Gpu().Context);
    auto& head = World().Create("CenterEyeAnchor");
    head.Tag = Camera::MainTag;
    auto& camera = head.AddComponent<Camera>();
    camera.ClearFlags = CameraClear::Color;
    camera.BackgroundColor = {0.2F, 0.4F, 0.8F, 1};

    std::uint8_t centre[4] = {};
    const EyeDrawer drawCamera = XrDisplay::MainCameraDrawer();
    // Wraps the usual drawer, so that the target is checked and the middle pixel read within the
    // same frame.
    Display->SetDrawer([&](const RenderTarget& target, const EyeView* eye) {
        EXPECT_EQ(target.Type, RenderTarget::Kind::Window);
        EXPECT_EQ(target.Width, 1280);
        drawCamera(target, eye);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(target.Width / 2, target.Height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
    });
    Step(1.0 / 72, 3);
    // The background as the window shows it, within a few steps either way.
    EXPECT_NEAR(centre[2], 204, 24);
    // A channel of 0.4 is 102 of 255 and the blue's 0.8 is 204. Red, at 0.2, is about 51 and so
    // must stay below green.
    EXPECT_NEAR(centre[1], 102, 40);
    EXPECT_LT(centre[0], centre[1]);
}

} // namespace
