/*
 * Checks how LocalAvatarMirror turns controller input into hand poses and finger states, and how
 * it mirrors a hand across the body. Tests write into the simulated headset's controller script,
 * step a frame so the input is taken up, and then call the static functions. An untracked hand is
 * signalled inside the pose itself by a NaN x position. The rotation comes from a pointer pose
 * object once one has been found in the scene, while the position still comes from the grip.
 */
#include "Home/LocalAvatarMirror.h"
#include "Home/Rig/PlayerRig.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "support/EngineFixture.h"

#include <cmath>
#include <limits>

using namespace quamel;
using engine::Pose;
using engine::XrHand;

namespace {

class LocalAvatarMirrorHandsTest : public testing_support::EngineFixture {
protected:
    // Returns a live reference into the headset's script, so a test can keep it and change it
    // between frames. It needs the Headset that SetUp fills in.
    engine::ControllerState& Controller(XrHand hand) { return Headset->Script().Controllers[static_cast<int>(hand)]; }

    void SetUp() override { Headset = &PlaySimulatedHeadset(); }

    engine::SimulatedDevice* Headset = nullptr;
};

// A quaternion and its negative are the same rotation, hence the absolute value of the dot
// product. For unit quaternions the margin of 1e-5 amounts to about half a degree.
void ExpectSameRotation(glm::quat a, glm::quat b)
{
    EXPECT_NEAR(std::abs(glm::dot(a, b)), 1, 1e-5F);
}

// A NaN component fails the comparison, so an untracked pose cannot pass as a match.
void ExpectNear(glm::vec3 a, glm::vec3 b)
{
    EXPECT_NEAR(a.x, b.x, 1e-5F);
    EXPECT_NEAR(a.y, b.y, 1e-5F);
    EXPECT_NEAR(a.z, b.z, 1e-5F);
}

TEST_F(LocalAvatarMirrorHandsTest, OnlyANanXMeansUntracked)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Pose untracked = LocalAvatarMirror::UntrackedHandPose();
    EXPECT_TRUE(std::isnan(untracked.Position.y));
    // The glm constructor takes w first, so this is the identity. An untracked pose still has a
    // usable rotation.
    EXPECT_EQ(untracked.Rotation, glm::quat(1, 0, 0, 0));
    EXPECT_TRUE(LocalAvatarMirror::IsUntracked(untracked));
    EXPECT_FALSE(LocalAvatarMirror::IsUntracked(Pose{}));
    EXPECT_FALSE(LocalAvatarMirror::IsUntracked(Pose{{inf, 0, 0}, {}}));
    // NaN in y and z alone does not count, because only x is looked at. Infinity in x does not
    // count either.
    EXPECT_FALSE(LocalAvatarMirror::IsUntracked(Pose{{0, nan, nan}, {}}));
}

TEST_F(LocalAvatarMirrorHandsTest, AMirroredHandIsTheOtherSideOfTheBodyAndMirroringTwiceGivesItBack)
{
    // The body is moved and turned so that mirroring across a world axis instead of the body's own
    // plane would give a wrong answer.
    const Pose anchor{{2, 0.5F, -1}, engine::Rotation::Yaw(30)};
    const glm::quat handTurn = engine::Rotation::Euler({10, 40, -25});
    // Built from values in the body's frame, so the expected result can be stated there: an x of
    // 0.3 becomes -0.3, while the height of 1.2 and the depth of 0.4 stay.
    const Pose hand{anchor.Position + anchor.Rotation * glm::vec3(0.3F, 1.2F, 0.4F), anchor.Rotation * handTurn};

    const Pose mirrored = LocalAvatarMirror::MirrorHandPose(hand, anchor);
    ExpectNear(glm::inverse(anchor.Rotation) * (mirrored.Position - anchor.Position), {-0.3F, 1.2F, 0.4F});
    // Reflected, the hand's forward keeps its y and z and flips its x, in the body's frame.
    const glm::vec3 forward = handTurn * glm::vec3(0, 0, 1);
    // Undoing the anchor's rotation first brings the mirrored forward into the body's frame, where
    // only the sign of x may differ.
    ExpectNear(glm::inverse(anchor.Rotation) * mirrored.Rotation * glm::vec3(0, 0, 1),
               {-forward.x, forward.y, forward.z});

    const Pose back = LocalAvatarMirror::MirrorHandPose(mirrored, anchor);
    ExpectNear(back.Position, hand.Position);
    ExpectSameRotation(back.Rotation, hand.Rotation);

    engine::Object& body = World().Create("Body");
    body.Transform.SetPositionAndRotation(anchor.Position, anchor.Rotation);
    // The overload that takes an object must use that object's position and rotation just as the
    // other overload uses the anchor pose.
    ExpectNear(LocalAvatarMirror::MirrorHandPose(hand, &body).Position, mirrored.Position);
    // Without a body there is no plane to mirror across, so the hand comes back exactly as it was
    // given.
    const Pose unchanged = LocalAvatarMirror::MirrorHandPose(hand, static_cast<const engine::Object*>(nullptr));
    EXPECT_EQ(unchanged.Position, hand.Position);
    EXPECT_EQ(unchanged.Rotation, hand.Rotation);
}

TEST_F(LocalAvatarMirrorHandsTest, AControllerThatIsOffIsUntrackedAndRestsItsFingers)
{
    engine::ControllerState& left = Controller(XrHand::Left);
    left.Active = false;
    // Grip tracking and a pulled trigger are left set on purpose: an inactive controller overrides
    // both, giving an untracked pose and fingers at rest.
    left.GripTracked = true;
    left.TriggerValue = 0.9F;
    Step();
    EXPECT_TRUE(LocalAvatarMirror::IsUntracked(LocalAvatarMirror::GetXrPose(XrHand::Left, nullptr)));
    const AvatarHandState state = LocalAvatarMirror::ReadHandState(XrHand::Left);
    EXPECT_EQ(state.Trigger, 0);
    EXPECT_EQ(state.Grip, 0);
    EXPECT_FALSE(state.ThumbCurled);

    left.Active = true;
    // Now the other way round: an active controller that has lost its grip pose has no hand
    // position, but its trigger is still read.
    left.GripTracked = false;
    Step();
    EXPECT_TRUE(LocalAvatarMirror::IsUntracked(LocalAvatarMirror::GetXrPose(XrHand::Left, nullptr)));
    EXPECT_EQ(LocalAvatarMirror::ReadHandState(XrHand::Left).Trigger, 0.9F);
}

TEST_F(LocalAvatarMirrorHandsTest, TheThumbCurlsOnTheStickOrEitherFaceButton)
{
    struct Case {
        std::uint32_t Touches;
        bool Curled;
    };
    using engine::XrTouch;
    // XrTouch is converted explicitly so its values can serve as bits in the Touches mask.
    const auto bit = [](XrTouch touch) { return static_cast<std::uint32_t>(touch); };
    // Touching the trigger alone leaves the thumb straight, since that is not a thumb control.
    const Case cases[] = {
        {0, false},
        {bit(XrTouch::Trigger), false},
        {bit(XrTouch::Thumbstick), true},
        {bit(XrTouch::Primary), true},
        {bit(XrTouch::Secondary), true},
    };
    engine::ControllerState& right = Controller(XrHand::Right);
    right.Active = true;
    // Trigger and grip get different values so that a mix-up would show, and both are exact in
    // binary, which allows the exact comparisons below.
    right.TriggerValue = 0.25F;
    right.GripValue = 0.75F;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Touches);
        right.Touches = c.Touches;
        Step();
        const AvatarHandState state = LocalAvatarMirror::ReadHandState(XrHand::Right);
        EXPECT_EQ(state.ThumbCurled, c.Curled);
        EXPECT_EQ(state.Trigger, 0.25F);
        EXPECT_EQ(state.Grip, 0.75F);
    }
}

TEST_F(LocalAvatarMirrorHandsTest, TheHandTurnsWithThePointerPoseWhichIsSearchedForAtMostEverySixtyFrames)
{
    engine::Object& rig = World().Create("TrackingSpace");
    // The rig is shifted and turned by 90 degrees, so a pose left in device space would not match.
    rig.Transform.SetPositionAndRotation({1, 0, 0}, engine::Rotation::Yaw(90));
    engine::ControllerState& right = Controller(XrHand::Right);
    right.Active = true;
    right.GripTracked = true;
    right.Grip = {{0, 1, 0.5F}, engine::Rotation::Euler({30, 0, 0})};
    Step();

    // No pointer pose in the scene: the device's rotation through the rig.
    Pose pose = LocalAvatarMirror::GetXrPose(XrHand::Right, &rig);
    ExpectNear(pose.Position, rig.Transform.TransformPoint(right.Grip.Position));
    ExpectSameRotation(pose.Rotation, rig.Transform.Rotation() * right.Grip.Rotation);
    EXPECT_EQ(LocalAvatarMirror::RightPointerPose(), nullptr);

    engine::Object& hand = World().Create("RightHandAnchor");
    engine::Object& interactors = World().Create("RightInteractors", &hand.Transform);
    engine::Object& pointer = World().Create(PlayerRig::PointerPoseName, &interactors.Transform);
    // This rotation differs from the grip's rotation seen through the rig, so the check below can
    // tell which of the two was used.
    pointer.Transform.SetRotation(engine::Rotation::Yaw(-45));
    // With a limit of sixty this runs 58 frames, and the new pointer must not be found yet. The
    // two frames after it complete the sixty, and the next lookup succeeds.
    Step(1.0 / 72, LocalAvatarMirror::PointerPoseSearchFrames - 2);
    EXPECT_EQ(LocalAvatarMirror::RightPointerPose(), nullptr) << "searched again too soon";
    Step(1.0 / 72, 2);
    EXPECT_EQ(LocalAvatarMirror::RightPointerPose(), &pointer);
    // The pointer sits below the right hand's objects, so the left lookup must not pick it up.
    EXPECT_EQ(LocalAvatarMirror::LeftPointerPose(), nullptr);
    pose = LocalAvatarMirror::GetXrPose(XrHand::Right, &rig);
    ExpectSameRotation(pose.Rotation, pointer.Transform.Rotation());
    ExpectNear(pose.Position, rig.Transform.TransformPoint(right.Grip.Position));
}

} // namespace
