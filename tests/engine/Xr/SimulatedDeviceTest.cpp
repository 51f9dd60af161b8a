/*
 * Drives the XR layer through a simulated device that needs neither a headset nor an OpenXR
 * runtime. A test edits the device's script or plays a session state, steps the engine, then reads
 * the input, events or drawn targets that result. The display owns the device, and the fixture
 * keeps a plain pointer to it for scripting.
 */
#include "Xr/Simulated/SimulatedDevice.h"
#include "Render/Graphics.h"
#include "Xr/InputAction.h"
#include "Xr/XrDisplay.h"
#include "support/EngineFixture.h"

#include <gmock/gmock.h>

using namespace engine;
using testing_support::EngineFixture;

namespace {

// Tests call Open before anything else; until then Device is null and RightScript has nothing to
// refer to.
class SimulatedDeviceTest : public EngineFixture {
protected:
    // Starts the device before handing it to the display, then runs one step so that the first
    // frame's input is already there to read.
    SimulatedDevice& Open()
    {
        auto device = std::make_unique<SimulatedDevice>();
        Device = device.get();
        Device->Start();
        Display = std::make_unique<XrDisplay>(Engine(), std::move(device));
        Step();
        return *Device;
    }

    // Refers to the device's own script, index 1 being the right hand. Edits show in the input
    // after the next Step.
    ControllerState& RightScript() { return Device->Script().Controllers[1]; }

    std::unique_ptr<XrDisplay> Display;
    SimulatedDevice* Device = nullptr;
};

// The default head is 1.6 up at the origin with each eye 0.032 to its side, 0.064 apart. Moving
// and turning the head must carry the eyes with it.
TEST_F(SimulatedDeviceTest, TheHeadStands1Point6MetresHighWithAnEyeEitherSide)
{
    auto& device = Open();
    EXPECT_TRUE(device.Focused());
    EXPECT_EQ(device.Input().Head.Position, glm::vec3(0, 1.6F, 0));
    EXPECT_NEAR(device.Input().Eyes[0].Position.x, -0.032F, 1e-6F);
    EXPECT_NEAR(device.Input().Eyes[1].Position.x, 0.032F, 1e-6F);

    device.Script().Head = {{1, 1.7F, 2}, Rotation::Yaw(90)};
    Step();
    // Turned to face +x, the right eye lies towards -z.
    EXPECT_LT(device.Input().Eyes[1].Position.z, device.Input().Eyes[0].Position.z);
    EXPECT_NEAR(device.Input().Eyes[0].Position.y, 1.7F, 1e-6F);
}

// A press is an edge in the first step after the script changes, and merely held in the second.
// The release has its own edge, and the other hand sees none of it.
TEST_F(SimulatedDeviceTest, ScriptedButtonsHaveEdgesForOneFrame)
{
    auto& device = Open();
    RightScript().Active = true;
    RightScript().Buttons = static_cast<std::uint32_t>(XrButton::Primary);
    Step();
    EXPECT_TRUE(device.WentDown(XrHand::Right, XrButton::Primary));
    Step();
    EXPECT_FALSE(device.WentDown(XrHand::Right, XrButton::Primary));
    EXPECT_TRUE(device.Controller(XrHand::Right).Pressed(XrButton::Primary));
    RightScript().Buttons = 0;
    Step();
    EXPECT_TRUE(device.WentUp(XrHand::Right, XrButton::Primary));
    EXPECT_FALSE(device.WentDown(XrHand::Left, XrButton::Primary));
}

// Asking for a distant state must pass through each one between. The listed order also fixes when
// presence changes: "off" follows the arrival at synchronized, and "worn" follows the arrival at
// visible, before focus.
TEST_F(SimulatedDeviceTest, StatesPassOneStepAtATimeAndFocusLossSilencesTheControllers)
{
    auto& device = Open();
    std::vector<std::string> seen;
    device.OnStateChanged.Subscribe([&](XrSessionState state) { seen.emplace_back(SessionStateName(state)); });
    device.OnPresenceChanged.Subscribe([&](bool worn) { seen.emplace_back(worn ? "worn" : "off"); });
    device.OnTrackingOriginChanged.Subscribe([&] { seen.emplace_back("recentre"); });
    RightScript().Active = true;

    device.Play(XrSessionState::Synchronized);
    Step();
    EXPECT_FALSE(device.Controller(XrHand::Right).Active);
    device.Recentre();
    device.Play(XrSessionState::Focused);
    Step();
    EXPECT_TRUE(device.Controller(XrHand::Right).Active);
    EXPECT_THAT(seen, testing::ElementsAre("visible", "synchronized", "off", "recentre", "visible", "worn", "focused"));

    // Takes effect at once: no Step lies between the request and the checks.
    device.RequestExit();
    EXPECT_TRUE(device.WantsQuit());
    EXPECT_EQ(device.State(), XrSessionState::Exiting);
}

// With no window, the device draws only some of its frames, without an eye, into a small texture
// of its own.
TEST_F(SimulatedDeviceTest, WithoutAWindowItDrawsAFewSmallFramesASecond)
{
    std::string error;
    ASSERT_TRUE(Graphics::Start(&error)) << error;
    auto& device = Open();
    std::vector<RenderTarget> targets;
    Display->SetDrawer([&](const RenderTarget& target, const EyeView* eye) {
        EXPECT_EQ(eye, nullptr);
        targets.push_back(target);
    });
    // Opening the device has already run a step, so the count is compared as a difference from
    // here.
    const int before = device.SmallFramesDrawn();
    // Two seconds of frames at 72 Hz.
    Step(1.0 / SimulatedDevice::FrameRate, 144);
    // 144 frames last two seconds; 7 to 9 pictures in that time means about four a second, give or
    // take one at the ends.
    EXPECT_GE(targets.size(), 7U);
    EXPECT_LE(targets.size(), 9U);
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets[0].Type, RenderTarget::Kind::ExternalTexture);
    EXPECT_NE(targets[0].GlTexture, 0U);
    EXPECT_EQ(targets[0].Width, SimulatedDevice::SmallFrameWidth);
    EXPECT_EQ(device.SmallFramesDrawn() - before, static_cast<int>(targets.size()));
    // The drawer holds references to the local `targets`, so the display that keeps the drawer
    // goes before they do.
    Display.reset();
}

// Each impulse is kept with its hand, in a list that can be read without a step.
TEST_F(SimulatedDeviceTest, HapticsAreRecordedForTheTest)
{
    auto& device = Open();
    device.SendHaptic(XrHand::Left, {0.1F, 0.03F, 0});
    ASSERT_EQ(device.Haptics().size(), 1U);
    EXPECT_EQ(device.Haptics()[0].first, XrHand::Left);
    EXPECT_EQ(device.Haptics()[0].second.DurationSeconds, 0.03F);
}

// First reads single paths straight from the input, which needs no enabling, then checks an action
// that combines two bindings and must read zero while disabled.
TEST_F(SimulatedDeviceTest, ActionsReadTheirBindingsAndOnlyWhileEnabled)
{
    auto& device = Open();
    ControllerState& left = device.Script().Controllers[0];
    left.Active = true;
    left.Thumbstick = {0.2F, -0.7F};
    left.Touches = static_cast<std::uint32_t>(XrTouch::Primary);
    RightScript().Active = true;
    RightScript().GripValue = 0.4F;
    RightScript().Thumbstick = {0.1F, 0.95F};
    device.Script().Profiles = {"/interaction_profiles/oculus/touch_controller",
                                "/interaction_profiles/khr/simple_controller"};
    Step();

    // X and Y are the expected axes. A path with one value, such as a squeeze or a touch, gives it
    // in X and leaves Y at 0.
    struct Case {
        const char* Path;
        float X;
        float Y;
        bool Pressed;
    };
    // The whole left stick is about 0.73 long and counts as pressed, while its y axis alone at
    // -0.7 and a squeeze at 0.4 do not. Unknown or unsupported paths read as zero instead of
    // failing.
    const Case cases[] = {
        {"/user/hand/left/input/thumbstick", 0.2F, -0.7F, true},
        {"/user/hand/left/input/thumbstick/y", -0.7F, 0, false},
        {"/user/hand/left/input/x/touch", 1, 0, true},
        // The left hand has no A button: its face buttons are X and Y.
        {"/user/hand/left/input/a/touch", 0, 0, false},
        {"/user/hand/right/input/squeeze/value", 0.4F, 0, false},
        {"/interaction_profiles/oculus/touch_controller/user/hand/left/input/thumbstick", 0.2F, -0.7F, true},
        // The right hand is bound to the simple controller, so a Touch-only binding reads nothing.
        {"/interaction_profiles/oculus/touch_controller/user/hand/right/input/thumbstick", 0, 0, false},
        {"/user/hand/right/input/nonsense/click", 0, 0, false},
        {"/user/head/input/volume_up/click", 0, 0, false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Path);
        const auto reading = InputAction::ReadPath(test.Path, device.Input());
        EXPECT_NEAR(reading.Axes.x, test.X, 1e-6F);
        EXPECT_NEAR(reading.Axes.y, test.Y, 1e-6F);
        EXPECT_EQ(reading.Pressed, test.Pressed);
    }

    // Of several bindings the strongest reads: the scroller's right stick over a resting left one.
    InputAction scroll("ThumbstickScroll", InputAction::Type::Vector2,
                       {"/user/hand/left/input/thumbstick/x", "/user/hand/right/input/thumbstick"});
    // Once enabled, the left x gives 0.2 and the right stick is about 0.96 long, so the right one
    // is read whole. Enabling and disabling both act without a step.
    EXPECT_EQ(scroll.ReadVector2(), glm::vec2(0));
    scroll.Enable();
    EXPECT_NEAR(scroll.ReadVector2().y, 0.95F, 1e-6F);
    scroll.Disable();
    EXPECT_EQ(scroll.ReadVector2(), glm::vec2(0));
}

} // namespace
