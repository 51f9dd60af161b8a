/*
 * Runs the OpenXR device against a scripted test runtime: a test writes a text script, steps the
 * engine, and reads back either the device's input or the files the runtime wrote. The fixture
 * brings up the GPU context, device and display in that order and takes them down in reverse, and
 * each teardown fails the test if the runtime left an error file. Most cases start focused, then
 * change the script and wait for the device to follow.
 */
#include "TestRuntime.h"

#include "SurfacelessGpu.h"
#include "Xr/InputAction.h"
#include "Xr/OpenXr/OpenXrDevice.h"
#include "Xr/XrDisplay.h"
#include "support/EngineFixture.h"

#include <gmock/gmock.h>

using namespace engine;
using testing_support::ClearEachEye;
using testing_support::EngineFixture;
using testing_support::SurfacelessGpu;
using testing_support::TestRuntime;

namespace {

// Absolute slack for values that pass through text and float rotations, far below the smallest
// distance compared, the 0.064 between the eyes.
constexpr float Tolerance = 1e-4F;
// sin and cos of 45 degrees: a quarter turn about +y in OpenXR's space turns -z (its forward) to -x.
constexpr float Half = 0.70710678F;

class OpenXrDeviceTest : public EngineFixture {
protected:
    // Points the environment at the test runtime before a test body can create a device.
    OpenXrDeviceTest()
        : Runtime(DataDir)
    {
    }

    // Starts a device under the given script and returns once it has focus. The script goes first
    // so that the session begins under it, and the GPU context precedes the device, which is built
    // from its handles.
    OpenXrDevice& Start(const std::string& script = "")
    {
        Runtime.WriteScript(script);
        std::string error;
        Gpu = SurfacelessGpu::Create(error);
        EXPECT_TRUE(Gpu) << error;
        auto device = std::make_unique<OpenXrDevice>(Gpu->Handles());
        EXPECT_TRUE(device->Start());
        // Kept as a bare pointer because the next line moves ownership into the display; it is
        // valid only until Display is reset.
        Device = device.get();
        Display = std::make_unique<XrDisplay>(Engine(), std::move(device));
        Display->SetDrawer(ClearEachEye());
        EXPECT_TRUE(RunUntil([&] { return Device->Focused(); }, 10));
        return *Device;
    }

    // The display, and the device it owns, go before the GPU context whose handles they use. The
    // error file is read last, so that complaints raised while shutting down count too.
    void TearDown() override
    {
        Display.reset();
        Gpu.reset();
        EXPECT_FALSE(Runtime.HasOutput("errors.txt")) << Runtime.ReadOutput("errors.txt");
    }

    // Declared first and so destroyed last: the environment it sets outlives the display and the
    // context.
    TestRuntime Runtime;
    std::unique_ptr<SurfacelessGpu> Gpu;
    std::unique_ptr<XrDisplay> Display;
    OpenXrDevice* Device = nullptr;
};

void ExpectNear(glm::vec3 actual, glm::vec3 expected)
{
    EXPECT_NEAR(actual.x, expected.x, Tolerance);
    EXPECT_NEAR(actual.y, expected.y, Tolerance);
    EXPECT_NEAR(actual.z, expected.z, Tolerance);
}

// A script pose is a position followed by a quaternion in x, y, z, w order. The head's 0, Half, 0,
// Half is thus 90 degrees about +y, and its z of -0.4 must arrive as 0.4 with x and y unchanged.
TEST_F(OpenXrDeviceTest, ReadsPosesWithZMirroredIntoTheEnginesSpace)
{
    auto& device = Start(fmt::format("head 0.1 1.5 -0.4 0 {0} 0 {0}\n"
                                     "grip right 0.3 1.0 -0.5 0 0 0 1\n"
                                     "aim right 0.3 1.1 -0.6 0 0 0 1\n"
                                     "grip left -0.3 0.9 -0.2 0 0 0 1\n",
                                     Half));
    Step();
    const XrFrameInput& frame = device.Input();
    EXPECT_TRUE(frame.HeadTracked);
    ExpectNear(frame.Head.Position, {0.1F, 1.5F, 0.4F});
    // Turned a quarter to the left in OpenXR's space, the head looks along -x; so it must in the engine's.
    ExpectNear(frame.Head.Rotation * glm::vec3(0, 0, 1), {-1, 0, 0});

    const ControllerState& right = device.Controller(XrHand::Right);
    ASSERT_TRUE(right.Active);
    EXPECT_TRUE(right.GripTracked);
    ExpectNear(right.Grip.Position, {0.3F, 1.0F, 0.5F});
    ExpectNear(right.Aim.Position, {0.3F, 1.1F, 0.6F});
    ExpectNear(device.Controller(XrHand::Left).Grip.Position, {-0.3F, 0.9F, 0.2F});

    // The eyes sit either side of the head along its own right, which now points along +z.
    EXPECT_LT(frame.Eyes[0].Position.z, frame.Eyes[1].Position.z);
    // The script names no eye separation, so 0.064 is what the runtime gives by default: 3.2 cm to
    // each side of the head.
    EXPECT_NEAR(glm::distance(frame.Eyes[0].Position, frame.Eyes[1].Position), 0.064F, Tolerance);
    EXPECT_LT(frame.Eyes[0].AngleLeft, 0);
    EXPECT_GT(frame.Eyes[0].AngleUp, 0);
    EXPECT_GT(frame.PredictedDisplayTime, 0);
}

// Covers analogue values, clicks and touches together. A trigger at 0.8 counts as pressed while a
// squeeze at 0.3 does not, and touching B sets the touch bit without the button.
TEST_F(OpenXrDeviceTest, ReadsButtonsAxesAndTouchesThroughTheActions)
{
    auto& device = Start("control right trigger/value 0.8\n"
                         "control right a/click 1\n"
                         "control right b/touch 1\n"
                         "control left thumbstick/x -0.25\n"
                         "control left thumbstick/y 0.9\n"
                         "control left squeeze/value 0.3\n"
                         "control left menu/click 1\n");
    Step();
    const ControllerState& right = device.Controller(XrHand::Right);
    const ControllerState& left = device.Controller(XrHand::Left);
    EXPECT_NEAR(right.TriggerValue, 0.8F, Tolerance);
    EXPECT_TRUE(right.Pressed(XrButton::Trigger));
    EXPECT_TRUE(right.Pressed(XrButton::Primary));
    EXPECT_FALSE(right.Pressed(XrButton::Secondary));
    EXPECT_TRUE(right.Touched(XrTouch::Secondary));
    EXPECT_NEAR(left.Thumbstick.x, -0.25F, Tolerance);
    EXPECT_NEAR(left.Thumbstick.y, 0.9F, Tolerance);
    EXPECT_FALSE(left.Pressed(XrButton::Grip));
    EXPECT_TRUE(left.Pressed(XrButton::Menu));
    // Profiles are indexed by hand, left 0 and right 1.
    EXPECT_EQ(device.Input().Profiles[1], "/interaction_profiles/oculus/touch_controller");

    // One path names no controller profile and the other starts with one; both must read the same
    // scripted controls once enabled, with no further step.
    InputAction jump("Jump", InputAction::Type::Button, {"/user/hand/right/input/a/click"});
    InputAction stick("LeftStick", InputAction::Type::Vector2,
                      {"/interaction_profiles/oculus/touch_controller/user/hand/left/input/thumbstick"});
    jump.Enable();
    stick.Enable();
    EXPECT_TRUE(jump.IsPressed());
    EXPECT_NEAR(stick.ReadVector2().y, 0.9F, Tolerance);

    // Replaces the whole script, so every other control falls back to its default. The one step
    // that follows must show both the release edge and the button being up.
    Runtime.WriteScript("control right a/click 0\n");
    Step();
    EXPECT_TRUE(jump.WasReleasedThisFrame());
    EXPECT_FALSE(jump.IsPressed());
}

// The simple controller has no analogue trigger; its select click must appear as a pressed trigger
// with the full value of 1.
TEST_F(OpenXrDeviceTest, TheSimpleControllersSelectIsTheTrigger)
{
    auto& device = Start("profile simple\ncontrol right select/click 1\n");
    // Waits for the profile, since the reading and the bindings below depend on which controller
    // the right hand is bound to.
    ASSERT_TRUE(RunUntil([&] { return device.Input().Profiles[1] == "/interaction_profiles/khr/simple_controller"; }));
    EXPECT_TRUE(device.Controller(XrHand::Right).Pressed(XrButton::Trigger));
    EXPECT_EQ(device.Controller(XrHand::Right).TriggerValue, 1.0F);

    // A path with a profile prefix answers only while that controller is bound, so this action
    // stays idle although the trigger reads as pressed. The unprefixed one follows whichever
    // controller is there.
    InputAction touchOnly("Select", InputAction::Type::Button,
                          {"/interaction_profiles/oculus/touch_controller/user/hand/right/input/trigger/value"});
    InputAction any("Select", InputAction::Type::Button, {"/user/hand/right/input/trigger/value"});
    touchOnly.Enable();
    any.Enable();
    EXPECT_FALSE(touchOnly.IsPressed());
    EXPECT_TRUE(any.IsPressed());
}

// Follows the drawer's clears through to the PNGs the runtime writes, one for each eye, which must
// have the scripted size.
TEST_F(OpenXrDeviceTest, SendsBothEyesAsTwoDifferentPictures)
{
    Start("eye_size 64 48\n");
    ASSERT_TRUE(RunUntil([&] { return Runtime.HasOutput("eye-left.png") && Runtime.HasOutput("eye-right.png"); }));
    Step(1.0 / 72, 2);
    const auto left = Runtime.ReadPicture("eye-left.png");
    const auto right = Runtime.ReadPicture("eye-right.png");
    ASSERT_EQ(left.Width, 64);
    ASSERT_EQ(left.Height, 48);
    ASSERT_EQ(right.Width, 64);
    // Each eye was cleared to its own colour: red on the left, green on the right (sRGB-encoded as stored).
    const std::uint32_t leftPixel = left.At(10, 10);
    const std::uint32_t rightPixel = right.At(50, 40);
    // Red is the top byte of a pixel and green the next. A clear to 0.9 is stored as about 243 in
    // sRGB and 0.1 as about 89, so the bounds 0xC0 (192) and 0x80 (128) part them with room for
    // rounding.
    EXPECT_GT(leftPixel >> 24, 0xC0U);
    EXPECT_LT((leftPixel >> 16) & 0xFF, 0x80U);
    EXPECT_GT((rightPixel >> 16) & 0xFF, 0xC0U);
    EXPECT_LT(rightPixel >> 24, 0x80U);
    EXPECT_THAT(Runtime.ReadOutput("status.txt"), testing::HasSubstr("layers 1"));
}

TEST_F(OpenXrDeviceTest, ReportsFocusLossTakingOffAndRecentring)
{
    auto& device = Start("control right a/click 1\n");
    // Subscribed after Start has reached focus, so the events of starting up are not in the list.
    std::vector<std::string> events;
    device.OnFocusChanged.Subscribe([&](bool focused) { events.push_back(focused ? "focus" : "unfocus"); });
    device.OnPresenceChanged.Subscribe([&](bool worn) { events.push_back(worn ? "worn" : "off"); });
    device.OnTrackingOriginChanged.Subscribe([&] { events.push_back("recentre"); });

    Runtime.WriteScript("control right a/click 1\nfocus 0\n");
    ASSERT_TRUE(RunUntil([&] { return device.State() == XrSessionState::Visible; }));
    Step();
    // Without focus the controllers read as idle.
    EXPECT_FALSE(device.Controller(XrHand::Right).Active);

    Runtime.WriteScript("worn 0\n");
    ASSERT_TRUE(RunUntil([&] { return device.State() == XrSessionState::Synchronized; }));
    // Each write replaces the script, so "worn 0" is repeated to keep the headset off while the
    // recentre count rises.
    Runtime.WriteScript("worn 0\nrecentres 1\n");
    ASSERT_TRUE(RunUntil([&] { return events.back() == "recentre"; }));
    // Leaving out "worn 0" puts the headset back on. The count stays at 1, so no second recentre
    // may be reported.
    Runtime.WriteScript("recentres 1\n");
    ASSERT_TRUE(RunUntil([&] { return device.Focused(); }));
    EXPECT_THAT(events, testing::ElementsAre("unfocus", "off", "recentre", "worn", "focus"));
}

// Shutting the display down must walk a focused session back through visible and synchronized to
// stopping, idle and exiting, skipping none. The device is still readable afterwards because the
// display continues to own it.
TEST_F(OpenXrDeviceTest, ExitingHandsTheSessionBackInOrder)
{
    auto& device = Start();
    Display->Shutdown(Engine(), 5);
    EXPECT_TRUE(device.WantsQuit());
    EXPECT_EQ(device.State(), XrSessionState::Exiting);
    // The runtime's states, by number: idle 1, ready 2, synchronized 3, visible 4, focused 5, stopping 6, exiting 8.
    EXPECT_EQ(Runtime.ReadOutput("states.txt"), "1\n2\n3\n4\n5\n4\n3\n6\n1\n8\n");
}

// Durations reach the runtime in nanoseconds: 0.06 seconds is written as 60000000. A frequency of
// 0 passes through as 0, which in OpenXR leaves the choice to the runtime.
TEST_F(OpenXrDeviceTest, SendsHapticImpulsesToTheNamedHand)
{
    auto& device = Start();
    device.SendHaptic(XrHand::Right, {0.3F, 0.06F, 0});
    device.SendHaptic(XrHand::Left, {1.0F, 0.005F, 160});
    EXPECT_EQ(Runtime.ReadOutput("haptics.txt"), "/user/hand/right 0.3 60000000 0\n/user/hand/left 1 5000000 160\n");
}

TEST_F(OpenXrDeviceTest, TracksHandsWhenTheRuntimeOffersIt)
{
    // The right hand is scripted as untracked while the extension is present, which separates
    // "offered" from "tracked".
    auto& device = Start("palm left -0.2 1.1 -0.3 0 0 0 1\nhand_tracked right 0\n");
    Step();
    EXPECT_TRUE(device.HandTrackingOffered());
    const HandTrackingState& left = device.Input().Hands[0];
    ASSERT_TRUE(left.Tracked);
    ExpectNear(left.Joints[0].Position, {-0.2F, 1.1F, 0.3F});
    // Further joints lie further along OpenXR's -z, so along the engine's +z.
    EXPECT_GT(left.Joints[5].Position.z, left.Joints[0].Position.z);
    EXPECT_FALSE(device.Input().Hands[1].Tracked);
}

// The device must still start and reach focus when the runtime lacks hand tracking, with both
// hands reading as untracked.
TEST_F(OpenXrDeviceTest, HandsAreUntrackedWithoutTheExtension)
{
    auto& device = Start("hand_tracking 0\n");
    Step();
    EXPECT_FALSE(device.HandTrackingOffered());
    EXPECT_FALSE(device.Input().Hands[0].Tracked);
    EXPECT_FALSE(device.Input().Hands[1].Tracked);
}

// A head 1.7 above the floor must read 1.7 whether or not the runtime offers a stage space.
TEST_F(OpenXrDeviceTest, TheFloorIsTheOriginWithOrWithoutAStage)
{
    for (const char* stage : {"stage 1\n", "stage 0\n"}) {
        SCOPED_TRACE(stage);
        auto& device = Start(std::string(stage) + "head 0 1.7 0 0 0 0 1\n");
        Step();
        EXPECT_NEAR(device.Input().Head.Position.y, 1.7F, Tolerance);
        // Start would replace Gpu while the old display still held its handles, so both are
        // cleared here, display first, before the next round.
        Display.reset();
        Gpu.reset();
    }
}

// Overrides the runtime path set by the fixture with a file that does not exist. Only the failing
// Start may log the error, so asking RuntimeAnswers first must not add a second line.
TEST_F(OpenXrDeviceTest, WithoutARuntimeNothingAnswers)
{
    setenv("XR_RUNTIME_JSON", (DataDir / "absent.json").c_str(), 1);
    EXPECT_FALSE(OpenXrDevice::RuntimeAnswers());
    std::string error;
    auto gpu = SurfacelessGpu::Create(error);
    ASSERT_TRUE(gpu) << error;
    OpenXrDevice device(gpu->Handles());
    EXPECT_FALSE(device.Start());
    EXPECT_EQ(CountLogged("[Xr] OpenXR could not start"), 1);
}

} // namespace
