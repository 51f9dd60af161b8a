/*
 * Checks how the robot avatar eases its head and hands toward the poses it is given, and how its
 * root follows. `Build` makes a root with three bare parts at known places, a test hands over
 * poses with `Apply`, and `Step` advances time so that positions along the way can be compared.
 * Poses are in world space, while the built places of the hands are local to the root.
 * `PoseFeeder` covers the case where a new pose arrives in every frame.
 */
#include "Avatar/RobotAvatar.h"

#include "Avatar/IAvatarPoseApplier.h"
#include "Core/Time.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "TestHumanoid.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

namespace {

using avatar_testing::ExpectNear;
using avatar_testing::TurnAbout;
using quamel::RobotAvatar;
using quamel::UntrackedHandPose;

// A fifth of the 50 ms ease, so each step covers 20 percent of the way and five steps complete it.
constexpr double Tick = 0.01;

/// What the local avatar does: a head and hands handed over in every frame's update.
class PoseFeeder : public engine::Component {
public:
    RobotAvatar* Robot = nullptr;
    glm::vec3 Head{0, 1.6F, 0};
    glm::vec3 Velocity{0};

protected:
    void OnUpdate() override
    {
        // The head moves before it is handed over, so `Head` is the very pose the robot got last
        // and a test can compare against it.
        Head += Velocity * engine::Time::UnscaledDeltaTime();
        Robot->Apply({Head, glm::quat(1, 0, 0, 0)}, UntrackedHandPose(), UntrackedHandPose());
    }
};

class RobotAvatarTest : public testing_support::EngineFixture {
protected:
    RobotAvatarTest() { Step(Tick); }

    // The parts are children of the root, which itself goes under `parent` when one is given. The
    // left hand is built with a turn of 20 degrees about z, so a return to its built rotation can
    // be told from a reset to none.
    RobotAvatar& Build(engine::Transform* parent = nullptr)
    {
        engine::Object& root = World().Create("Robot", parent);
        Head = &World().Create("Head", &root.Transform).Transform;
        Head->SetLocalPosition({0, 1.5F, 0});
        Left = &World().Create("LeftHand", &root.Transform).Transform;
        Left->SetLocalPosition({-0.3F, 1.0F, 0.1F});
        Left->SetLocalRotation(engine::Rotation::AngleAxis(20, {0, 0, 1}));
        Right = &World().Create("RightHand", &root.Transform).Transform;
        Right->SetLocalPosition({0.3F, 1.0F, 0.1F});
        auto& robot = root.AddComponent<RobotAvatar>();
        robot.Head = &Head->Owner();
        robot.LeftHand = &Left->Owner();
        robot.RightHand = &Right->Owner();
        return robot;
    }

    engine::Transform* Head = nullptr;
    engine::Transform* Left = nullptr;
    engine::Transform* Right = nullptr;
};

TEST_F(RobotAvatarTest, APoseIsReachedInFiftyMillisecondsAndANewOneStartsFromWhereThePartIs)
{
    auto& robot = Build();
    Step(Tick);
    robot.Apply({{1, 1.5F, 0}, engine::Rotation::Yaw(90)}, UntrackedHandPose(), UntrackedHandPose());
    Step(Tick);
    // One step of five: 0.2 of the metre and 18 of the 90 degrees.
    ExpectNear(Head->Position(), {0.2F, 1.5F, 0});
    EXPECT_NEAR(TurnAbout(Head->Rotation(), {0, 1, 0}), 18, 1e-3F);
    Step(Tick);
    ExpectNear(Head->Position(), {0.4F, 1.5F, 0});

    // Given two steps into the first ease, with x equal to where the head is now. Only z has to
    // move, and it takes a full five steps again: 0.2 after one, 0.8 after four, 1 after five.
    robot.Apply({{0.4F, 1.5F, 1}, engine::Rotation::Yaw(90)}, UntrackedHandPose(), UntrackedHandPose());
    Step(Tick);
    ExpectNear(Head->Position(), {0.4F, 1.5F, 0.2F});
    Step(Tick, 3);
    ExpectNear(Head->Position(), {0.4F, 1.5F, 0.8F});
    Step(Tick);
    ExpectNear(Head->Position(), {0.4F, 1.5F, 1});
    // Further steps must neither overshoot nor drift.
    Step(Tick, 3);
    ExpectNear(Head->Position(), {0.4F, 1.5F, 1});
}

TEST_F(RobotAvatarTest, OnARaisedFloorTheRobotStandsOnItWhileItsHeadFollows)
{
    engine::Transform& floor = World().Create("Floor").Transform;
    floor.SetPosition({0, 2, 0});
    auto& robot = Build(&floor);
    // The head is 1.6 m above the floor's 2 m. The root takes x and z from it but keeps the
    // floor's height.
    robot.Apply({{1, 3.6F, 2}, glm::quat(1, 0, 0, 0)}, UntrackedHandPose(), UntrackedHandPose());
    Step(Tick, 6);
    ExpectNear(robot.Transform().Position(), {1, 2, 2});
    ExpectNear(Head->Position(), {1, 3.6F, 2});
}

TEST_F(RobotAvatarTest, AnUntrackedHandGoesBackToItsBuiltPlaceAndComesOutFromThere)
{
    auto& robot = Build();
    Step(Tick);
    const engine::Pose head{{0, 1.6F, 0}, glm::quat(1, 0, 0, 0)};
    const engine::Pose left{{-0.4F, 1.2F, 0.4F}, engine::Rotation::Yaw(30)};
    const engine::Pose right{{0.4F, 1.3F, 0.4F}, engine::Rotation::Yaw(-30)};
    robot.Apply(head, left, right);
    Step(Tick, 6);
    ExpectNear(Left->Position(), left.Position);

    robot.Apply(head, UntrackedHandPose(), right);
    // A single step is enough: the hand returns at once instead of easing back, while the right
    // hand stays on its unchanged target.
    Step(Tick);
    ExpectNear(Left->LocalPosition(), {-0.3F, 1.0F, 0.1F});
    EXPECT_NEAR(TurnAbout(Left->LocalRotation(), {0, 0, 1}), 20, 1e-3F);
    ExpectNear(Right->Position(), right.Position);

    // The new ease must begin here, not at the tracked place the hand had before it was lost;
    // after one step it is 20 percent of the way out.
    const glm::vec3 built = Left->Position();
    robot.Apply(head, left, right);
    Step(Tick);
    ExpectNear(Left->Position(), glm::mix(built, left.Position, 0.2F));
}

TEST_F(RobotAvatarTest, PosesGivenEveryFrameBeforeThePassAreFollowedAndTheBodyTurnsWithTheWalk)
{
    auto& robot = Build();
    auto& feeder = World().Create("LocalAvatar").AddComponent<PoseFeeder>();
    feeder.Robot = &robot;
    feeder.Velocity = {0.3F, 0, 0};
    Step(1.0 / 72, 3 * 72);
    // The target keeps moving, so the head trails it. The tolerance is four frames of walking,
    // about 1.7 cm, against 0.9 m walked in all.
    ExpectNear(Head->Position(), feeder.Head, 0.3F / 72 * 4);
    // Sideways at 0.3 m/s, as a VRM body would.
    EXPECT_NEAR(TurnAbout(robot.Transform().Rotation(), {0, 1, 0}), 0.7407F * 90, 0.2F);
}

TEST_F(RobotAvatarTest, HandStatesChangeNothingAndTheEyesAreAlwaysAtOnePointFive)
{
    auto& robot = Build();
    robot.ApplyHandStates({1, 1, true}, {0.5F, 0.2F, false});
    Step(Tick, 3);
    ExpectNear(Head->LocalPosition(), {0, 1.5F, 0});
    ExpectNear(Left->LocalPosition(), {-0.3F, 1.0F, 0.1F});
    EXPECT_FLOAT_EQ(robot.EyeHeightFromRoot(), 1.5F);
}

} // namespace
