/*
 * Checks how the avatar adapter places, turns and scales the avatar's body from the head pose, and
 * how it moves the legs. Heads and received body values go in first, a frame is stepped, and then
 * the root or the bones are read; height fitting is the exception, as it already shows after the
 * head is applied. Expected values are worked out from the humanoid's 1.45 m eye height and from
 * steps of 1/72 s. Cases differ in whether floor height and speed are received through
 * SetNetworkBody or found from the parent and the avatar's own movement.
 */
#include "AvatarAdapterFixture.h"
#include "Home/Rig/Locomotion.h"

#include <cmath>
#include <limits>

namespace {

using avatar_testing::ExpectNear;
using avatar_testing::HumanoidShape;
using avatar_testing::TestHumanoid;
using avatar_testing::TurnAbout;
using engine::vrm::HumanBone;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Infinity = std::numeric_limits<float>::infinity();

// The share of the remaining distance that exponential smoothing with time constant `tau` covers
// in `dt` seconds. One frame of 1/72 s covers about 15.9 % at 0.08 s and 20.7 % at 0.06 s.
float BlendAfter(double dt, float tau)
{
    return 1.0F - std::exp(-static_cast<float>(dt) / tau);
}

class AdapterBodyTest : public avatar_testing::AvatarAdapterFixture {};

// One height fit: the scale is the head's height above the floor divided by 1.45 m, kept at 1
// within two per cent and capped at 2.5. A NaN `ReceivedFloor` means that none is received and the
// parent's height is the floor.
struct FitCase {
    const char* Name;
    float ParentHeight;
    float ReceivedFloor;
    float HeadHeight;
    float Scale;
};

void PrintTo(const FitCase& c, std::ostream* out)
{
    *out << c.Name;
}

class HeightFitTest : public AdapterBodyTest, public testing::WithParamInterface<FitCase> {};

TEST_P(HeightFitTest, TheFirstHeadOverTheFloorScalesTheAvatarOnce)
{
    const FitCase& c = GetParam();
    engine::Transform& floor = World().Create("Floor").Transform;
    floor.SetPosition({0, c.ParentHeight, 0});
    auto& adapter = MakeAvatar(&floor);
    ASSERT_FLOAT_EQ(adapter.EyeHeightFromRoot(), TestHumanoid::EyeHeight);
    // The floor has to arrive before the first head, because the fit happens only once. In the
    // case with a received floor, 2.7 m above a floor of 1.0 m must count as 1.7 m.
    if (!std::isnan(c.ReceivedFloor))
        adapter.SetNetworkBody(c.ReceivedFloor, 0);

    ApplyHead(Head({0, c.HeadHeight, 0}));
    EXPECT_NEAR(Root().LocalScale().y, c.Scale, 1e-4F);
    // Comparing with a vector made of x alone shows that the scale is uniform.
    EXPECT_EQ(Root().LocalScale(), glm::vec3(Root().LocalScale().x));

    // Once fitted, another height changes nothing.
    ApplyHead(Head({0, c.HeadHeight + 0.4F, 0}));
    EXPECT_NEAR(Root().LocalScale().y, c.Scale, 1e-4F);
}

INSTANTIATE_TEST_SUITE_P(Heights, HeightFitTest,
                         testing::Values(FitCase{"Taller", 0, NaN, 1.7F, 1.7F / 1.45F},
                                         FitCase{"WithinTwoPerCent", 0, NaN, 1.01F * 1.45F, 1.0F},
                                         FitCase{"ClampedToTheLargest", 0, NaN, 6.0F, 2.5F},
                                         FitCase{"OnARaisedFloor", 2.0F, NaN, 3.7F, 1.7F / 1.45F},
                                         FitCase{"OnTheReceivedFloor", 0, 1.0F, 2.7F, 1.7F / 1.45F}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AdapterBodyTest, ALowHeadIsNoHeightAndRecalibrationFitsAgainFromTheOwnScale)
{
    MakeAvatar();
    // A head at 0.5 m is too low to be someone's standing height. It must neither scale the avatar
    // nor use up the single fit.
    ApplyHead(Head({0, 0.5F, 0}));
    EXPECT_EQ(Root().LocalScale(), glm::vec3(1));

    ApplyHead(Head({0, 1.7F, 0}));
    EXPECT_NEAR(Root().LocalScale().x, 1.7F / 1.45F, 1e-4F);
    EXPECT_TRUE(Logged("[Vrm10AvatarAdapter] scaled to 1.172x for HMD height 1.70m vs avatar eye 1.45m."));

    // The avatar's own scale comes back at once, before the next head. Fitting 2.9 m against the
    // already enlarged eye height of 1.70 m would give about 1.71 instead of 2.
    Adapter->RecalibrateHeight();
    EXPECT_EQ(Root().LocalScale(), glm::vec3(1));
    ApplyHead(Head({0, 2.9F, 0}));
    EXPECT_NEAR(Root().LocalScale().x, 2.0F, 1e-4F);
}

TEST_F(AdapterBodyTest, TheRootStandsUnderTheHeadOnItsParentsFloorAndTheHeadBoneTakesTheHeadsTurn)
{
    engine::Transform& floor = World().Create("Floor").Transform;
    floor.SetPosition({0, 0.3F, 0});
    MakeAvatar(&floor);
    // 1.75 m over a floor at 0.3 m is exactly the eye height, so the scale stays 1 and the head
    // bone's 5 cm offset keeps its length.
    const engine::Pose head = Head({1, 1.75F, 2}, 90, 20);
    ApplyHead(head);
    Step(Frame);

    EXPECT_NEAR(Root().Position().y, 0.3F, 1e-5F);
    EXPECT_NEAR(TurnAbout(Root().Rotation(), {0, 1, 0}), 90, 1e-3F);
    // The head bone sits 5 cm ahead of the root: the root stands back so that the bone is under the head.
    const glm::vec3 headBone = Bone(HumanBone::Head).Position();
    EXPECT_NEAR(headBone.x, 1, 1e-4F);
    EXPECT_NEAR(headBone.z, 2, 1e-4F);
    EXPECT_GT(glm::abs(glm::dot(Bone(HumanBone::Head).Rotation(), head.Rotation)), 1 - 1e-6F);

    // Without a parent the floor is at height 0 again, and the root moves there on the next step.
    Root().SetParent(nullptr);
    Step(Frame);
    EXPECT_NEAR(Root().Position().y, 0, 1e-6F);
}

TEST_F(AdapterBodyTest, ReceivedPosesEaseAndSnapAcrossJumps)
{
    auto& adapter = MakeAvatar();
    adapter.MarkNetworked();
    adapter.SetNetworkBody(0, 0);
    ApplyHead(Head({0, 1.45F, 0}));
    Step(Frame);

    // A jump of 2 m is taken over in one frame, while the 1 m move after it is smoothed to about x
    // = 2.159.
    ApplyHead(Head({2, 1.45F, 0}));
    Step(Frame);
    EXPECT_NEAR(Bone(HumanBone::Head).Position().x, 2, 1e-4F);

    ApplyHead(Head({3, 1.45F, 0}));
    Step(Frame);
    EXPECT_NEAR(Bone(HumanBone::Head).Position().x, 2 + BlendAfter(Frame, 0.08F), 1e-4F);

    // The floor follows the same pattern with its own limit and time constant: 1.2 m snaps, and
    // the next 0.8 m eases to about 1.365 m in the first frame.
    adapter.SetNetworkBody(1.2F, 0);
    Step(Frame);
    EXPECT_NEAR(Root().Position().y, 1.2F, 1e-5F);
    adapter.SetNetworkBody(2.0F, 0);
    Step(Frame);
    EXPECT_NEAR(Root().Position().y, 1.2F + 0.8F * BlendAfter(Frame, 0.06F), 1e-4F);
}

TEST_F(AdapterBodyTest, UnusableHeadsHeightsAndSpeedsChangeNothing)
{
    auto& adapter = MakeAvatar();
    adapter.MarkNetworked();
    adapter.SetNetworkBody(0.5F, 0);
    ApplyHead(Head({1, 2.0F, 1}, 30));
    // 200 frames are almost 2.8 s, many time constants, so no leftover easing can be mistaken for
    // an effect of the bad input.
    Step(Frame, 200);
    const glm::vec3 position = Root().Position();
    const glm::quat rotation = Root().Rotation();

    ApplyHead(Head({NaN, 2.0F, 1}, 30));
    // A quaternion of all zeros describes no rotation and cannot be normalised, so this head is
    // dropped although its position is finite.
    ApplyHead({{2, 2, 2}, glm::quat(0, 0, 0, 0)});
    // Floor and speed are each tried with NaN and with an infinity across the two calls.
    adapter.SetNetworkBody(NaN, Infinity);
    adapter.SetNetworkBody(-Infinity, NaN);
    Step(Frame, 10);
    ExpectNear(Root().Position(), position, 1e-5F);
    EXPECT_GT(std::abs(glm::dot(Root().Rotation(), rotation)), 1 - 1e-6F);

    // The next usable head is followed as if nothing had come in between.
    ApplyHead(Head({1.5F, 2.0F, 1}, 30));
    Step(Frame, 200);
    EXPECT_NEAR(Bone(HumanBone::Head).Position().x, 1.5F, 1e-3F);
    EXPECT_NEAR(Root().Position().y, 0.5F, 1e-5F);
}

TEST_F(AdapterBodyTest, AWalkingHeadTurnsTheBodyTowardsItsWayAndANaNOnTheWayDoesNotStickIt)
{
    MakeAvatar();
    glm::vec3 head{0, 1.45F, 0};
    // Three seconds of walking give the smoothed turn time to settle.
    for (int frame = 0; frame < 3 * 72; ++frame) {
        head.x += 0.3F / 72;
        // Only the pose sent in frame 5 is bad; `head` itself keeps advancing, so the walk
        // continues on its line afterwards. A NaN kept in a smoothed velocity would spoil each
        // later frame.
        ApplyHead(frame == 5 ? Head({NaN, NaN, NaN}) : Head(head));
        Step(Frame);
    }
    // Sideways at 0.3 m/s: smoothstep(2/3) of the full quarter turn toward the walk.
    EXPECT_NEAR(TurnAbout(Root().Rotation(), {0, 1, 0}), 0.7407F * 90, 0.1F);
}

TEST_F(AdapterBodyTest, AnAvatarMadeFacingBackwardsIsTurnedRoundWithItsHeadAndArms)
{
    MakeAvatar(nullptr, HumanoidShape{.FacingBackwards = true});
    EXPECT_TRUE(Logged("[Vrm10AvatarAdapter] avatar authored facing -Z; applying 180° yaw offset."));
    const engine::Pose head = Head({0, 1.45F, 0});
    ApplyHead(head);
    Step(Frame);

    // The half turn is applied to the root, so its own forward axis points away from where the
    // avatar looks.
    ExpectNear(Root().Forward(), {0, 0, -1});
    // Its face is along the head bone's −z; it looks where the head looks, and its left hand is on the left.
    ExpectNear(Bone(HumanBone::Head).Rotation() * glm::vec3(0, 0, -1), {0, 0, 1});
    EXPECT_NEAR(Bone(HumanBone::Head).Position().z, 0, 1e-4F);
    // The left hand was built at +x, and the half turn carries it to −x.
    EXPECT_LT(Bone(HumanBone::LeftHand).Position().x, -0.5F);
}

struct CadenceCase {
    const char* Name;
    bool Received;
    float Speed;
    float CyclesPerSecond;
};

void PrintTo(const CadenceCase& c, std::ostream* out)
{
    *out << c.Name;
}

class LegCadenceTest : public AdapterBodyTest, public testing::WithParamInterface<CadenceCase> {
protected:
    /// The left leg's phase, read back from its hip (25° × sin φ) and its foot (12° × cos φ).
    float LeftPhase() const
    {
        // Dividing by the amplitudes leaves sin φ and cos φ, from which atan2 gives the phase. A
        // hip of 12.5° and a foot of 10.4° mean 30°. A factor common to both swings cancels out.
        const float hip = TurnAbout(Bone(HumanBone::LeftUpperLeg).LocalRotation(), {1, 0, 0}) / 25;
        const float foot = TurnAbout(Bone(HumanBone::LeftFoot).LocalRotation(), {1, 0, 0}) / 12;
        return std::atan2(hip, foot);
    }

    void Walk(float& z, int frames)
    {
        // `z` lives in the caller, so a second call walks on from where the first stopped. With a
        // received speed the head stands still, and the legs can only follow that value.
        for (int i = 0; i < frames; ++i) {
            if (!GetParam().Received)
                z += GetParam().Speed / 72;
            ApplyHead(Head({0, 1.45F, z}));
            Step(Frame);
        }
    }
};

TEST_P(LegCadenceTest, TheLegsStepFasterWithSpeedUpToOnePointSixStridesASecond)
{
    const CadenceCase& c = GetParam();
    auto& adapter = MakeAvatar();
    if (c.Received)
        adapter.SetNetworkBody(0, c.Speed);
    float z = 0;
    // One second of walking lets the speed and the swing settle before the phase is measured.
    Walk(z, 72);
    const float before = LeftPhase();
    Walk(z, 18);
    // The remainder removes the jump where atan2 wraps at ±π. In 18 frames, 0.25 s, 1.6 cycles a
    // second make 0.4 of a turn and 0.8 make 0.2. Both are under half a turn, so the result is
    // unambiguous.
    const float turned = std::remainder(LeftPhase() - before, 2 * glm::pi<float>());
    EXPECT_NEAR(turned, std::remainder(2 * glm::pi<float>() * c.CyclesPerSecond * 0.25F, 2 * glm::pi<float>()), 0.01F);
}

INSTANTIATE_TEST_SUITE_P(Speeds, LegCadenceTest,
                         testing::Values(CadenceCase{"Received", true, 1.8F, 1.6F},
                                         CadenceCase{"ReceivedHalf", true, 0.9F, 0.8F},
                                         CadenceCase{"ReceivedRunning", true, 3.0F, 1.6F},
                                         CadenceCase{"MeasuredFromTheRoot", false, 0.9F, 0.8F}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(AdapterBodyTest, LegsRestWhileStandingAndTuckWhileTheRootRises)
{
    auto& adapter = MakeAvatar();
    // Standing far from the origin from the first frame on: no step is taken to get there.
    for (int i = 0; i < 5; ++i) {
        // Counting the way from the origin as movement would mean about 7 m in a single frame.
        ApplyHead(Head({5, 1.45F, 5}));
        Step(Frame);
        EXPECT_NEAR(avatar_testing::AngleDegrees(Bone(HumanBone::LeftUpperLeg).LocalRotation()), 0, 1e-3F);
        EXPECT_NEAR(avatar_testing::AngleDegrees(Bone(HumanBone::RightLowerLeg).LocalRotation()), 0, 1e-3F);
    }

    float rootY = 0;
    for (int i = 0; i < 20; ++i) {
        // The root rises at 1 m/s while the received speed stays 0, so the leg pose comes from the
        // rise alone.
        rootY += 1.0F / 72;
        adapter.SetNetworkBody(rootY, 0);
        Step(Frame);
    }
    // A negative turn about x swings the thigh forward, and a positive one folds the shin back.
    for (auto [bone, degrees] : {std::pair{HumanBone::LeftUpperLeg, -35.0F},
                                 {HumanBone::RightUpperLeg, -35.0F},
                                 {HumanBone::LeftLowerLeg, 65.0F},
                                 {HumanBone::RightFoot, 15.0F}})
        EXPECT_NEAR(TurnAbout(Bone(bone).LocalRotation(), {1, 0, 0}), degrees, 1e-3F);
}

TEST_F(AdapterBodyTest, UnderThePlayerRigTheLegsStepWithTheRigAndNotWithTheHeadsOwnSteps)
{
    engine::Object& rig = World().Create("PlayerRig");
    rig.AddComponent<quamel::Locomotion>();
    MakeAvatar(&rig.Transform);
    // Gives the largest left thigh angle, in degrees, over one second in which the head moves
    // along x and the rig along z, each at its own speed.
    const auto stride = [&](float headSpeed, float rigSpeed) {
        float largest = 0;
        for (int i = 0; i < 72; ++i) {
            ApplyHead(Head({headSpeed * i / 72.0F, 1.45F, 0}));
            rig.Transform.SetPosition({0, 0, rigSpeed * i / 72.0F});
            Step(Frame);
            largest = std::max(largest, std::abs(TurnAbout(Bone(HumanBone::LeftUpperLeg).LocalRotation(), {1, 0, 0})));
        }
        return largest;
    };
    // The two bounds lie far apart, under 1° against over 10°, so the case does not depend on the
    // exact swing.
    EXPECT_LT(stride(1, 0), 1) << "leaning about in the room takes no step";
    EXPECT_GT(stride(0, 1.5F), 10) << "the rig walking does";
}

} // namespace
