/*
 * Plays a scripted headset through an XrDisplay and checks, after one frame with tracking and one
 * with the grip lost, where the pose drivers have put the head, hand and pointer objects.
 */
#include "Xr/TrackedPoseDriver.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "Xr/XrDisplay.h"
#include "support/EngineFixture.h"

using namespace engine;
using testing_support::EngineFixture;

namespace {

using TrackedPoseDriverTest = EngineFixture;

TEST_F(TrackedPoseDriverTest, PlacesHeadAndHandsInsideTheMovedTrackingSpaceAndKeepsLostOnesWhereTheyWere)
{
    auto device = std::make_unique<SimulatedDevice>();
    // Taken before the move: the display then owns the device, which stays at the same address, so
    // the script can still be changed.
    SimulatedDevice& headset = *device;
    headset.Start();
    XrDisplay display(Engine(), std::move(device));

    auto& rig = World().Create("PlayerRig");
    rig.Transform.SetPositionAndRotation({10, 0, 0}, Rotation::Yaw(90));
    auto& head = World().Create("CenterEyeAnchor", &rig.Transform);
    head.AddComponent<TrackedPoseDriver>();
    auto& hand = World().Create("RightHandAnchor", &rig.Transform);
    hand.AddComponent<TrackedPoseDriver>().Tracked = TrackedPoseDriver::Source::RightGrip;
    auto& pointer = World().Create("ControllerPointerPose", &hand.Transform);
    auto& aim = pointer.AddComponent<TrackedPoseDriver>();
    aim.Tracked = TrackedPoseDriver::Source::RightAim;
    // The pointer hangs under the hand, but its pose is measured from the rig, so the grip's
    // offset must not be added to it.
    aim.Space = &rig.Transform;

    ControllerState& right = headset.Script().Controllers[1];
    right.Active = right.GripTracked = right.AimTracked = true;
    right.Grip.Position = {0.2F, 1.0F, 0.3F};
    right.Aim = {{0.2F, 1.05F, 0.35F}, Rotation::Yaw(-90)};
    Step();

    // Turned to face +x, the rig's forward is the world's +x and its right the world's -z.
    const auto near = [](glm::vec3 a, glm::vec3 b) { return glm::distance(a, b) < 1e-4F; };
    EXPECT_TRUE(near(head.Transform.Position(), {10, 1.6F, 0}));
    // Grip (0.2, 1, 0.3) gives x = 10 + 0.3 and z = -0.2.
    EXPECT_TRUE(near(hand.Transform.Position(), {10.3F, 1.0F, -0.2F}));
    EXPECT_TRUE(near(pointer.Transform.Position(), {10.35F, 1.05F, -0.2F}));
    // The aim's yaw of -90 cancels the rig's 90.
    EXPECT_TRUE(near(pointer.Transform.Forward(), {0, 0, 1}));

    right.GripTracked = false;
    // A place far off, so that a driver still reading the lost grip would show.
    right.Grip.Position = {5, 5, 5};
    Step();
    EXPECT_TRUE(near(hand.Transform.Position(), {10.3F, 1.0F, -0.2F}));
}

} // namespace
