/*
 * Checks how the avatar adapter turns controller poses, button readings and gestures into arm,
 * hand and finger poses, measured on the bones of a small humanoid with known arm lengths. Most
 * cases first stand the avatar under a still head with both hands untracked, then build controller
 * targets from where the shoulders ended up. Input is handed to the adapter first and a frame is
 * stepped after it, so the bones are read only once that input has been used. Finger cases step
 * many frames, because curls are smoothed over time.
 */
#include "AvatarAdapterFixture.h"

#include <cmath>
#include <limits>

namespace {

using avatar_testing::ExpectNear;
using avatar_testing::HumanoidShape;
using avatar_testing::TestHumanoid;
using avatar_testing::TurnAbout;
using engine::vrm::HumanBone;
using quamel::AvatarHandState;
using quamel::UntrackedHandPose;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// The height equals TestHumanoid::EyeHeight, so height fitting keeps the avatar at scale 1 and the
// arm lengths of 0.30 m and 0.25 m apply as they are. The quaternion is the identity (w comes
// first).
const engine::Pose Facing = {{0, 1.45F, 0}, glm::quat(1, 0, 0, 0)};

class AdapterArmsTest : public avatar_testing::AvatarAdapterFixture {
protected:
    /// The avatar, stood under the head once, so that its shoulders are where they stay.
    void MakePlacedAvatar(HumanoidShape shape = {})
    {
        // The frame with untracked hands moves the root under the head before a test asks for a
        // shoulder. Targets measured from an unplaced avatar would be off by that move, here the 5
        // cm by which the head bone lies ahead of the root.
        MakeAvatar(nullptr, shape);
        Hold(UntrackedHandPose(), UntrackedHandPose());
    }

    glm::vec3 Shoulder(bool right) const
    {
        return Bone(right ? HumanBone::RightUpperArm : HumanBone::LeftUpperArm).Position();
    }

    /// A controller held `offset` from the shoulder, pointing along +z with its top up, unless turned.
    engine::Pose Controller(bool right, glm::vec3 offset, glm::quat rotation = glm::quat(1, 0, 0, 0)) const
    {
        // The shoulder is read when the target is built, before Hold steps a frame, so the result
        // is a fixed world pose that does not follow the arm afterwards.
        return {Shoulder(right) + offset, rotation};
    }

    // Sends the same poses again on every frame, with Apply before Step, so that the last step has
    // worked on them. Cases that need the pose to settle ask for more than one frame.
    void Hold(const engine::Pose& left, const engine::Pose& right, int frames = 1)
    {
        for (int i = 0; i < frames; ++i) {
            Adapter->Apply(Facing, left, right);
            Step(Frame);
        }
    }
};

TEST_F(AdapterArmsTest, AHandOutOfReachIsPulledInAndTheForearmPointsAtIt)
{
    MakePlacedAvatar();
    // The target lies 3 m away while the arm is 0.55 m long, so only its direction can be met.
    const glm::vec3 toTarget = glm::normalize(glm::vec3(-0.3F, -0.2F, 1));
    Hold(Controller(false, toTarget * 3.0F), UntrackedHandPose());

    const glm::vec3 reach = Bone(HumanBone::LeftHand).Position() - Shoulder(false);
    // The hand stops at 99 % of the full arm, 0.99 × 0.55 = 0.5445 m, which keeps the elbow from
    // locking straight.
    EXPECT_NEAR(glm::length(reach), 0.99F * (TestHumanoid::UpperArmLength + TestHumanoid::ForearmLength), 1e-4F);
    ExpectNear(glm::normalize(reach), toTarget);
}

TEST_F(AdapterArmsTest, ATargetAtTheShoulderLeavesTheArmAsItWas)
{
    MakePlacedAvatar();
    // Bends the arm first, so that keeping its rotation can be told apart from falling back to
    // rest.
    Hold(Controller(false, {0.1F, -0.2F, 0.3F}), UntrackedHandPose(), 3);
    const glm::quat upper = Bone(HumanBone::LeftUpperArm).Rotation();
    const glm::quat lower = Bone(HumanBone::LeftLowerArm).Rotation();
    // Half a millimetre from the shoulder the target gives no usable direction for the arm.
    Hold(Controller(false, {0, 0, 0.0005F}), UntrackedHandPose());
    // q and −q are the same rotation, hence the absolute dot product. The bound allows a
    // difference of about 0.16°.
    EXPECT_GT(std::abs(glm::dot(Bone(HumanBone::LeftUpperArm).Rotation(), upper)), 1 - 1e-6F);
    EXPECT_GT(std::abs(glm::dot(Bone(HumanBone::LeftLowerArm).Rotation(), lower)), 1 - 1e-6F);
}

struct ElbowCase {
    const char* Name;
    bool Right;
    bool FacingBackwards;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const ElbowCase& c, std::ostream* out)
{
    *out << c.Name;
}

class ElbowTest : public AdapterArmsTest, public testing::WithParamInterface<ElbowCase> {};

TEST_P(ElbowTest, ElbowsBendOutDownAndBack)
{
    const ElbowCase& c = GetParam();
    MakePlacedAvatar(HumanoidShape{.FacingBackwards = c.FacingBackwards});
    // Right is +x for both kinds of avatar, since one made facing backwards is turned round to
    // face the same way as the head. One sign per side is therefore enough.
    const float outward = c.Right ? 1.0F : -1.0F;
    // A hand before the chest, a little inward: the elbow has to choose where to go.
    const engine::Pose target = Controller(c.Right, {-0.1F * outward, -0.15F, 0.35F});
    // The target is about 0.39 m from the shoulder, well within the 0.5445 m limit, so the hand
    // must arrive exactly and the elbow must bend.
    if (c.Right)
        Hold(UntrackedHandPose(), target, 2);
    else
        Hold(target, UntrackedHandPose(), 2);

    const glm::vec3 shoulder = Shoulder(c.Right);
    const glm::vec3 hand = Bone(c.Right ? HumanBone::RightHand : HumanBone::LeftHand).Position();
    ExpectNear(hand, target.Position);
    const glm::vec3 along = glm::normalize(hand - shoulder);
    const glm::vec3 elbow = Bone(c.Right ? HumanBone::RightLowerArm : HumanBone::LeftLowerArm).Position() - shoulder;
    // Taking away the part along the shoulder-to-hand line leaves only the elbow's sideways
    // displacement. With sides of 0.30, 0.25 and 0.394 m it is about 0.19 m long, and its signs
    // show which way the elbow went.
    const glm::vec3 bend = elbow - along * glm::dot(along, elbow);
    EXPECT_GT(bend.x * outward, 0.01F);
    EXPECT_LT(bend.y, -0.01F);
    EXPECT_LT(bend.z, -0.001F);
}

INSTANTIATE_TEST_SUITE_P(Sides, ElbowTest,
                         testing::Values(ElbowCase{"Left", false, false}, ElbowCase{"Right", true, false},
                                         ElbowCase{"LeftOfABackwardsAvatar", false, true},
                                         ElbowCase{"RightOfABackwardsAvatar", true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

/// The two ways the test humanoid's fingers can lie at rest.
class FingerDirectionTest : public AdapterArmsTest, public testing::WithParamInterface<glm::vec3> {};

TEST_P(FingerDirectionTest, TheHandLiesAlongTheControllerWithItsBackToTheControllersTop)
{
    MakePlacedAvatar(HumanoidShape{.LeftFingerDirection = GetParam()});
    // Turning about three axes at once exposes a wrong rotation order or a mirrored axis, which a
    // turn about a single axis could hide.
    const glm::quat turned = engine::Rotation::Euler({-30, 20, 15});
    Hold(Controller(false, {0.05F, -0.25F, 0.3F}, turned), Controller(true, {-0.05F, -0.2F, 0.35F}, turned), 2);

    for (bool right : {false, true}) {
        const glm::vec3 hand = Bone(right ? HumanBone::RightHand : HumanBone::LeftHand).Position();
        const glm::vec3 middle =
            Bone(right ? HumanBone::RightMiddleProximal : HumanBone::LeftMiddleProximal).Position();
        const glm::vec3 thumb =
            Bone(right ? HumanBone::RightThumbMetacarpal : HumanBone::LeftThumbMetacarpal).Position();
        const glm::vec3 fingers = glm::normalize(middle - hand);
        // For a left hand pointing along +z with its thumb at +x, z × x = +y, the back of the
        // hand. The right thumb lies at −x and gives −y, so that side is negated.
        glm::vec3 back = glm::normalize(glm::cross(fingers, glm::normalize(thumb - hand)));
        if (right)
            back = -back;
        ExpectNear(fingers, turned * glm::vec3(0, 0, 1));
        ExpectNear(back, turned * glm::vec3(0, 1, 0));
    }
}

TEST_P(FingerDirectionTest, AGripCurlsEveryFingerDownAboutItsProbedAxis)
{
    MakeAvatar(nullptr, HumanoidShape{.LeftFingerDirection = GetParam()});
    // These heights are read before the first frame. They stay comparable because the avatar is
    // not scaled and its root stays at floor height 0.
    const float restLeft = Bone(HumanBone::LeftMiddleIntermediate).Position().y;
    const float restRight = Bone(HumanBone::RightMiddleIntermediate).Position().y;
    // Fingers along x bend about z; fingers along z bend about x.
    const glm::vec3 axis = std::abs(GetParam().x) > 0.5F ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    // Only the second reading, the grip, is set. The hands get no controller pose here, so a lower
    // fingertip comes from the curl and not from a moved arm.
    Adapter->ApplyHandStates({0, 1, false}, {0, 1, false});
    ApplyHead(Facing);
    Step(Frame, 100);

    EXPECT_LT(Bone(HumanBone::LeftMiddleIntermediate).Position().y, restLeft - 0.02F);
    EXPECT_LT(Bone(HumanBone::RightMiddleIntermediate).Position().y, restRight - 0.02F);
    // Sideways fingers point along −x on the left and +x on the right, so curling down turns them
    // about z in opposite senses; only the size is compared.
    for (HumanBone bone : {HumanBone::LeftRingProximal, HumanBone::RightLittleIntermediate})
        EXPECT_NEAR(std::abs(TurnAbout(Bone(bone).LocalRotation(), axis)), 90, 0.01F);
}

INSTANTIATE_TEST_SUITE_P(Rests, FingerDirectionTest, testing::Values(glm::vec3(-1, 0, 0), glm::vec3(0, 0, 1)),
                         [](const auto& info) { return info.param.x != 0 ? "Sideways" : "Forward"; });

TEST_F(AdapterArmsTest, AnUntrackedHandRelaxesItsArmWhileTheOtherKeepsReaching)
{
    MakePlacedAvatar();
    const engine::Pose right = Controller(true, {-0.1F, -0.2F, 0.3F});
    Hold(Controller(false, {0.1F, -0.2F, 0.3F}), right, 3);
    // Without this guard the zero angles below would also pass if the arm had never left its rest
    // pose.
    ASSERT_GT(avatar_testing::AngleDegrees(Bone(HumanBone::LeftUpperArm).LocalRotation()), 10);

    // A single frame is enough: the arm returns to rest at once and does not ease back.
    Hold(UntrackedHandPose(), right);
    for (HumanBone bone : {HumanBone::LeftUpperArm, HumanBone::LeftLowerArm, HumanBone::LeftHand})
        EXPECT_NEAR(avatar_testing::AngleDegrees(Bone(bone).LocalRotation()), 0, 0.01F);
    ExpectNear(Bone(HumanBone::RightHand).Position(), right.Position);
}

TEST_F(AdapterArmsTest, TheWaveRisesSwingsAndSinksForItsDuration)
{
    MakePlacedAvatar();
    // With a duration of 1 s the envelope is 0.4 at 0.1 s, as in a linear rise over 0.25 s. It is
    // 0.5 at 0.825 s, as in a linear fall over the last 0.35 s.
    Adapter->PlayGesture("wave", 1);
    const float reach = TestHumanoid::UpperArmLength + TestHumanoid::ForearmLength;
    constexpr double Tick = 0.025;
    struct Moment {
        int Ticks;
        float Envelope;
    };
    // Ticks count from the start of the gesture, and `done` carries over, so going from moment 4
    // to moment 20 steps only 16 more frames.
    int done = 0;
    for (const Moment moment : {Moment{4, 0.4F}, Moment{20, 1}, Moment{26, 1}, Moment{33, 0.5F}}) {
        for (; done < moment.Ticks; ++done) {
            Adapter->Apply(Facing, UntrackedHandPose(), UntrackedHandPose());
            Step(Tick);
        }
        const float t = static_cast<float>(moment.Ticks * Tick);
        const glm::vec3 hand = Bone(HumanBone::RightHand).Position() - Shoulder(true);
        // The hand goes from 0.18 of the reach above the shoulder at envelope 0 to 0.80 at
        // envelope 1, that is from 0.099 m to 0.44 m.
        EXPECT_NEAR(hand.y, reach * (0.18F + 0.62F * moment.Envelope), 1e-3F) << "at " << t << " s";
        EXPECT_NEAR(hand.x, reach * (0.34F + 0.18F * moment.Envelope * std::sin(9 * t)), 1e-3F) << "at " << t;
        EXPECT_TRUE(Adapter->GestureActive());
    }
    EXPECT_NEAR(avatar_testing::AngleDegrees(Bone(HumanBone::LeftUpperArm).LocalRotation()), 0, 0.01F);
    // 33 + 8 ticks make 1.025 s, just past the requested duration.
    Step(Tick, 8);
    EXPECT_FALSE(Adapter->GestureActive());

    // A duration of 0 selects a default length, bracketed here between 2.9 s and 3.1 s.
    Adapter->PlayGesture("wave", 0);
    Step(0.1, 29);
    EXPECT_TRUE(Adapter->GestureActive());
    Step(0.1, 2);
    EXPECT_FALSE(Adapter->GestureActive());
}

TEST_F(AdapterArmsTest, TriggerAndThumbCurlTheirFingersWithinAFewFrames)
{
    MakePlacedAvatar();
    Adapter->ApplyHandStates({1, 0, true}, AvatarHandState::Default());
    // 1/18 s: the smoothed trigger has come 63 % of the way.
    Step(Frame, 4);
    // 90° × 0.632 is about 56.9°.
    EXPECT_NEAR(TurnAbout(Bone(HumanBone::LeftIndexProximal).LocalRotation(), {0, 0, 1}), 90 * (1 - std::exp(-1.0F)),
                0.05F);
    Step(Frame, 100);
    // The thumb's first bone turns only 35° while its other two turn the full 90°. The middle
    // finger and the right hand show that a trigger or thumb reading does not leak into other
    // fingers.
    for (auto [bone, degrees] : {std::pair{HumanBone::LeftIndexProximal, 90.0F},
                                 {HumanBone::LeftIndexDistal, 90.0F},
                                 {HumanBone::LeftThumbMetacarpal, 35.0F},
                                 {HumanBone::LeftThumbProximal, 90.0F},
                                 {HumanBone::LeftThumbDistal, 90.0F},
                                 {HumanBone::LeftMiddleProximal, 0.0F},
                                 {HumanBone::RightIndexProximal, 0.0F},
                                 {HumanBone::RightThumbMetacarpal, 0.0F}})
        EXPECT_NEAR(avatar_testing::AngleDegrees(Bone(bone).LocalRotation()), degrees, 0.01F)
            << engine::vrm::HumanBoneName(bone);
}

TEST_F(AdapterArmsTest, TriggerReadingsOutOfRangeGiveAStraightOrAFullyCurledFinger)
{
    MakeAvatar();
    ApplyHead(Facing);
    // Not a number counts as 0 and 5 is cut to 1. Each hand has the two bad values swapped, so
    // both the trigger and the grip meet each of them.
    Adapter->ApplyHandStates({NaN, 5, false}, {5, NaN, false});
    Step(Frame, 100);
    EXPECT_NEAR(avatar_testing::AngleDegrees(Bone(HumanBone::LeftIndexProximal).LocalRotation()), 0, 0.01F);
    EXPECT_NEAR(avatar_testing::AngleDegrees(Bone(HumanBone::LeftMiddleProximal).LocalRotation()), 90, 0.01F);
    EXPECT_NEAR(avatar_testing::AngleDegrees(Bone(HumanBone::RightIndexProximal).LocalRotation()), 90, 0.01F);

    // A reading that was not a number leaves nothing behind: the next real one is followed.
    Adapter->ApplyHandStates({1, 0, false}, {0, 0, false});
    Step(Frame, 100);
    EXPECT_NEAR(avatar_testing::AngleDegrees(Bone(HumanBone::LeftIndexProximal).LocalRotation()), 90, 0.01F);
}

TEST_F(AdapterArmsTest, TheDiagnosticLinesSayWhatTheArmsFollow)
{
    MakePlacedAvatar();
    // Turned on after the placing frame, so the counts below cover just the 130 frames that
    // follow.
    Adapter->DebugLog = true;
    Hold(UntrackedHandPose(), Controller(true, {-0.1F, -0.2F, 0.3F}), 130);
    // An untracked hand shows up in the line as a target of NaN.
    EXPECT_EQ(CountLogged("[Vrm10AvatarAdapter:armIK] leftTracked=False rightTracked=True lTarget=(nan,nan,nan)"), 2);
    // At most one wrist line in 61 frames, whichever arm it comes from.
    EXPECT_EQ(CountLogged("[Vrm10AvatarAdapter:wrist R] tgtFwd=(0.00,0.00,1.00) tgtUp=(0.00,1.00,0.00) fingerW="), 3);
}

} // namespace
