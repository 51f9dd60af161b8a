/*
 * Steps the walk animator on a test humanoid and checks the pose by measuring the turn of single
 * bones. The fixture builds the humanoid and its control rig and hands the rig to a
 * HumanoidAnimator on the root; a test then adds a velocity source and the walk animator, steps
 * the world and reads angles back in degrees. Velocity reaches the animator either through the
 * ILocomotionSource interface or by property name, and the speed cases use both ways.
 */
#include "Avatar/Vrm10WalkAnimator.h"

#include "Scene/Object.h"
#include "Scene/PropertySource.h"
#include "Scene/World.h"
#include "TestHumanoid.h"
#include "Vrm/HumanoidAnimator.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using avatar_testing::TestHumanoid;
using avatar_testing::TurnAbout;
using engine::vrm::HumanBone;
using quamel::Vrm10WalkAnimator;

// Seconds per step. A stride of 1.4 cycles per second spans about 71 steps, so neighbouring
// samples lie close enough to interpolate between.
constexpr double Frame = 0.01;

/// A walker that says what the test tells it, through the animator's interface.
class ScriptedWalker : public engine::Component, public Vrm10WalkAnimator::ILocomotionSource {
public:
    glm::vec3 Velocity{0};
    bool Grounded = true;
    glm::vec3 WalkVelocity() const override { return Velocity; }
    bool IsGrounded() const override { return Grounded; }
};

/// A controller that knows nothing of the animator and offers its velocity by name, as the desktop one does.
class NamedVelocityController : public engine::Component, public engine::PropertySource {
public:
    NamedVelocityController()
    {
        // The getter reads the field when it is called, so a test can set Velocity after the
        // component was made.
        ExposeProperty<glm::vec3>("Velocity", [this] { return Velocity; });
        ExposeProperty<bool>("IsGrounded", [this] { return Grounded; });
    }
    glm::vec3 Velocity{0};
    bool Grounded = true;
};

class WalkAnimatorTest : public testing_support::EngineFixture {
protected:
    WalkAnimatorTest()
        : _humanoid(TestHumanoid::Build(World()))
        , _rig(_humanoid.MakeRig())
    {
        // The component gets a plain pointer; the fixture keeps ownership of the rig.
        _humanoid.Root->AddComponent<engine::vrm::HumanoidAnimator>(_rig.get());
    }

    Vrm10WalkAnimator& AddAnimator(engine::Component* source)
    {
        auto& animator = _humanoid.Root->AddComponent<Vrm10WalkAnimator>();
        animator.SourceComponent = source;
        return animator;
    }

    // The rig's pointer is dereferenced unchecked, so ask for bones that the test humanoid has.
    engine::Transform& Bone(HumanBone bone) const { return *_rig->Bone(bone); }

    /// The turn of a bone about a world axis on top of its parent, in degrees: what the animator put there.
    float WorldTurn(HumanBone bone, glm::vec3 axis, glm::quat after = glm::quat(1, 0, 0, 0)) const
    {
        const engine::Transform& b = Bone(bone);
        // The bone's rotation is turn * after * parent, so the inverse of (after * parent) leaves
        // the turn alone. For a hanging arm, `after` is the 80 degree hang, and what remains is
        // the swing.
        return TurnAbout(b.Rotation() * glm::inverse(after * b.Parent()->Rotation()), axis);
    }

    /// The left hip's swing sampled every frame for `seconds`.
    std::vector<float> SampleSwing(double seconds)
    {
        std::vector<float> swing;
        for (int i = 0; i < static_cast<int>(seconds / Frame); ++i) {
            Step(Frame);
            // Negated so that the value has the sign of the left arm's turn, with which the speed
            // test compares the last sample.
            swing.push_back(-WorldTurn(HumanBone::LeftUpperLeg, {1, 0, 0}));
        }
        return swing;
    }

    // Must stay declared before _rig: members are initialised in order of declaration, and the rig
    // is made from the humanoid.
    TestHumanoid _humanoid;
    std::unique_ptr<engine::vrm::ControlRig> _rig;
};

TEST_F(WalkAnimatorTest, StandingStillHangsTheArmsAndKeepsTheLegsAtRest)
{
    auto& walker = _humanoid.Root->AddComponent<ScriptedWalker>();
    AddAnimator(&walker);
    // The pose is checked on every one of the frames, so it has to be right from the first step
    // and not just after a blend.
    for (int i = 0; i < 3; ++i) {
        Step(Frame);
        EXPECT_NEAR(WorldTurn(HumanBone::LeftUpperArm, {0, 0, 1}), 80, 0.01);
        EXPECT_NEAR(WorldTurn(HumanBone::RightUpperArm, {0, 0, 1}), -80, 0.01);
        for (HumanBone leg : {HumanBone::LeftUpperLeg, HumanBone::RightUpperLeg, HumanBone::LeftLowerLeg})
            EXPECT_NEAR(avatar_testing::AngleDegrees(Bone(leg).LocalRotation()), 0, 0.01);
    }
    // Hanging, the left hand is below the left shoulder.
    EXPECT_LT(Bone(HumanBone::LeftHand).Position().y, Bone(HumanBone::LeftUpperArm).Position().y - 0.5F);
}

// Amplitude is the peak swing of the left hip in degrees, and CyclesPerSecond counts full swings
// there and back.
struct WalkCase {
    const char* Name;
    bool ThroughNames;
    glm::vec3 Velocity;
    float Amplitude;
    float CyclesPerSecond;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of its raw bytes.
void PrintTo(const WalkCase& c, std::ostream* out)
{
    *out << c.Name;
}

class WalkSpeedTest : public WalkAnimatorTest, public testing::WithParamInterface<WalkCase> {};

TEST_P(WalkSpeedTest, TheStrideSwingsAndAdvancesWithTheHorizontalSpeed)
{
    const WalkCase& c = GetParam();
    engine::Component* source = nullptr;
    if (c.ThroughNames)
        source = &_humanoid.Root->AddComponent<NamedVelocityController>();
    else
        source = &_humanoid.Root->AddComponent<ScriptedWalker>();
    // The two sources share no base with a Velocity field, so the cast finds out which one was
    // made.
    if (auto* named = dynamic_cast<NamedVelocityController*>(source))
        named->Velocity = c.Velocity;
    else
        static_cast<ScriptedWalker*>(source)->Velocity = c.Velocity;
    AddAnimator(source);
    Step(Frame, 200); // the speed blend settles

    // Even the slowest case, at 0.7 cycles per second, passes through 2.1 cycles in 3 s, enough
    // for two upward crossings.
    const std::vector<float> swing = SampleSwing(3.0);
    float peak = 0;
    std::vector<double> upwardCrossings;
    for (std::size_t i = 1; i < swing.size(); ++i) {
        peak = std::max(peak, std::abs(swing[i]));
        // A crossing is placed between two samples by linear interpolation: from -1 to 3 the share
        // is -1 / (-1 - 3) = 0.25 of a frame. With < on one side and >= on the other, a sample of
        // exactly zero is counted once.
        if (swing[i - 1] < 0 && swing[i] >= 0)
            upwardCrossings.push_back(Frame * (static_cast<double>(i - 1) + swing[i - 1] / (swing[i - 1] - swing[i])));
    }
    EXPECT_NEAR(peak, c.Amplitude, 0.05F);
    // Stops the test before the division below, which needs at least two crossings: n of them
    // enclose n - 1 periods.
    ASSERT_GE(upwardCrossings.size(), 2U);
    const double period = (upwardCrossings.back() - upwardCrossings.front()) / (upwardCrossings.size() - 1);
    EXPECT_NEAR(1.0 / period, c.CyclesPerSecond, 0.01);
    // Arms swing against the legs of their side: as the left leg comes forward, the left arm goes back.
    EXPECT_NEAR(WorldTurn(HumanBone::LeftUpperArm, {1, 0, 0}, engine::Rotation::AngleAxis(80, {0, 0, 1})), swing.back(),
                0.05F);
}

// The cadence is 0.7 cycles per second for each unit of horizontal speed, while the swing grows up
// to 35 degrees at speed 2 and stays there. {1.8, 0, 2.4} has length 3, giving 2.1 cycles but
// still 35 degrees; {1, -6, 0} counts as speed 1, because the fall is left out.
INSTANTIATE_TEST_SUITE_P(Speeds, WalkSpeedTest,
                         testing::Values(WalkCase{"FullSpeed", false, {2, 0, 0}, 35, 1.4F},
                                         WalkCase{"HalfSpeed", false, {0, 0, -1}, 17.5F, 0.7F},
                                         WalkCase{"Faster", false, {1.8F, 0, 2.4F}, 35, 2.1F},
                                         WalkCase{"VelocityByName", true, {0, 0, 2}, 35, 1.4F},
                                         WalkCase{"FallingCountsNot", true, {1, -6, 0}, 17.5F, 0.7F}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(WalkAnimatorTest, InTheAirTheArmsRiseAndTheLegsTuck)
{
    auto& walker = _humanoid.Root->AddComponent<ScriptedWalker>();
    walker.Velocity = {2, 0, 0};
    AddAnimator(&walker);
    Step(Frame, 200);
    walker.Grounded = false;

    // The air blends in linearly over 0.072 s.
    Step(Frame);
    const float share = static_cast<float>(Frame / 0.072);
    // The hips swing by opposite amounts, so their mean cancels the stride and leaves the tuck.
    // After one frame the share is 0.01 / 0.072 = 0.139, which makes about 4.9 of the 35 degrees.
    const float meanHip =
        (WorldTurn(HumanBone::RightUpperLeg, {1, 0, 0}) + WorldTurn(HumanBone::LeftUpperLeg, {1, 0, 0})) / 2;
    EXPECT_NEAR(meanHip, 35 * share, 0.01F);

    // One more second is far longer than the blend, so the air pose has fully replaced the stride.
    Step(Frame, 100);
    const glm::quat downLeft = engine::Rotation::AngleAxis(80, {0, 0, 1});
    const glm::quat downRight = engine::Rotation::AngleAxis(-80, {0, 0, 1});
    EXPECT_NEAR(WorldTurn(HumanBone::LeftUpperArm, {1, 0, 0}, downLeft), -50, 0.05F);
    EXPECT_NEAR(WorldTurn(HumanBone::RightUpperArm, {1, 0, 0}, downRight), -50, 0.05F);
    EXPECT_NEAR(WorldTurn(HumanBone::LeftUpperLeg, {1, 0, 0}), 35, 0.05F);
    EXPECT_NEAR(WorldTurn(HumanBone::RightUpperLeg, {1, 0, 0}), 35, 0.05F);
    // Knees are read from the local rotation, which leaves out the 35 degrees of the upper leg.
    EXPECT_NEAR(TurnAbout(Bone(HumanBone::LeftLowerLeg).LocalRotation(), {1, 0, 0}), -49, 0.05F);
    EXPECT_NEAR(TurnAbout(Bone(HumanBone::RightLowerLeg).LocalRotation(), {1, 0, 0}), -49, 0.05F);
}

TEST_F(WalkAnimatorTest, ASourceWithoutTheValuesStandsGroundedAndStill)
{
    // A component that offers nothing by name reads as zero velocity on the ground.
    struct Silent : engine::Component {};
    AddAnimator(&_humanoid.Root->AddComponent<Silent>());
    Step(Frame, 50);
    // Hanging arms tell this case from a null source, which leaves the arms at their rest
    // rotation.
    EXPECT_NEAR(WorldTurn(HumanBone::LeftUpperArm, {0, 0, 1}), 80, 0.01);
    EXPECT_NEAR(avatar_testing::AngleDegrees(Bone(HumanBone::LeftUpperLeg).LocalRotation()), 0, 0.01);
}

TEST_F(WalkAnimatorTest, WithoutSourceOrHumanoidNothingMoves)
{
    AddAnimator(nullptr);
    Step(Frame, 5);
    EXPECT_NEAR(avatar_testing::AngleDegrees(Bone(HumanBone::LeftUpperArm).LocalRotation()), 0, 0.01);

    // This object has no humanoid to drive, so its animator has to log the reason and switch
    // itself off.
    auto& lonely = World().Create("NotAnAvatar").AddComponent<Vrm10WalkAnimator>();
    Step(Frame);
    EXPECT_TRUE(Logged("[Vrm10WalkAnimator] no humanoid Animator found; disabling."));
    EXPECT_FALSE(lonely.Enabled());
}

} // namespace
