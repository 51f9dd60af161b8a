/*
 * Drives walking, turning, falling and jumping through scripted thumbsticks and buttons, then
 * reads the outcome from the rig's and the head camera's transforms and from the log. Whatever a
 * test writes to the headset script stays in force until it is overwritten, so one held stick can
 * span several runs. A frame has to run between setting an input or a pose and measuring its
 * effect.
 */
#include "Core/Time.h"
#include "src/Home/Rig/LocomotionFixture.h"

#include <cmath>

using namespace quamel;

namespace {

using rig_testing::LocomotionFixture;

class LocomotionTest : public LocomotionFixture {
protected:
    void SetUp() override
    {
        LocomotionFixture::SetUp();
        // A fresh install snaps its turns, so smooth turning, whose yaw grows with the time the
        // stick is held, has to be chosen here.
        UserComfortPrefs::SetTurnMode(UserComfortPrefs::TurnSmooth);
    }
};

TEST_F(LocomotionTest, EachStickWalksAlongItsYAndTurnsWithItsXButNeverStrafes)
{
    // The larger axis of a stick decides what it does, and a tie goes to turning: {0.8, 0.5} and
    // {0.6, 0.6} both turn only. In the case with both sticks, {0.9, 1} is mostly y and walks
    // while {1, 0.9} is mostly x and turns.
    const struct {
        const char* Name;
        glm::vec2 Left, Right;
        bool Walks, Turns;
    } cases[] = {
        {"left forward", {0, 1}, {0, 0}, true, false},
        {"left mostly sideways", {0.8F, 0.5F}, {0, 0}, false, true},
        {"left diagonal counts as sideways", {0.6F, 0.6F}, {0, 0}, false, true},
        {"right forward", {0, 0}, {0, 1}, true, false},
        {"both: left walks, right turns", {0.9F, 1}, {1, 0.9F}, true, true},
        {"inside the fixed radius", {0.1F, 0.1F}, {0, 0}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from the origin with yaw 0, so the distance and the angle measured
        // below belong to that case alone.
        Rig->Transform.SetPositionAndRotation(glm::vec3(0), glm::quat(1, 0, 0, 0));
        Sticks(c.Left, c.Right);
        Run(0.5);
        Sticks({0, 0});
        const glm::vec3 at = RigAt();
        EXPECT_EQ(std::hypot(at.x, at.z) > 0.5F, c.Walks);
        EXPECT_EQ(std::abs(RigYaw()) > 10, c.Turns);
        if (c.Turns)
            EXPECT_GT(RigYaw(), 0) << "a push to the right turns the view clockwise";
    }
}

TEST_F(LocomotionTest, SmoothTurningPivotsAboutTheHeadAtTheRoomsRate)
{
    // The head stands 0.5 m from the rig's origin. A 60 degree turn about the origin instead of
    // the head would carry the head 0.5 m away, far over the limit below.
    Headset->Script().Head.Position = {0.4F, 1.6F, 0.3F};
    // The camera has to take up the new head pose before its position is read as the reference.
    Step();
    const glm::vec3 head = HeadAt();
    Moves->SmoothTurnDegPerSec = 120;
    Sticks({1, 0});
    Run(0.5);
    // 120 degrees a second for half a second is 60; one frame at 72 Hz is about 1.7 degrees, so
    // the tolerance is under one frame's turn.
    EXPECT_NEAR(RigYaw(), 60, 1.5F);
    EXPECT_LT(glm::distance(HeadAt(), head), 1e-3F) << "the head keeps its place on the floor";
}

TEST_F(LocomotionTest, ASnapTurnStepsOncePerPushAndReArmsOnlyBelowTheReleaseLine)
{
    UserComfortPrefs::SetTurnMode(UserComfortPrefs::TurnSnap);
    // One row is one frame. After the first push 0.5 and 0.35 do not re-arm the turn, so 0.75
    // leaves the yaw at 30; 0.25 re-arms it and 0.7 then steps to 60. A push to the left steps
    // back by the same 30 degrees.
    const struct {
        float StickX;
        float YawAfter;
    } sequence[] = {
        {0.8F, 30},  {0.8F, 30}, {0.5F, 30}, {0.35F, 30}, {0.69F, 30}, {0.75F, 30},
        {0.25F, 30}, {0.7F, 60}, {0.1F, 60}, {-0.9F, 30}, {0, 30},     {-0.9F, 0},
    };
    for (const auto& s : sequence) {
        Sticks({s.StickX, 0});
        Step();
        EXPECT_NEAR(RigYaw(), s.YawAfter, 1e-3F) << "stick x " << s.StickX;
    }
}

TEST_F(LocomotionTest, WalkingIntoAWallStopsAtItAndAnAngledWallIsSlidAlong)
{
    Box("Wall", {0, 1.5F, 2}, {30, 3, 0.2F});
    Sticks({0, 1});
    Run(3);
    // The wall's near face is at 2 - 0.1 = 1.9 and the head stays 0.25 m short of it, so it has to
    // end between 1.55 and 1.66.
    EXPECT_LT(HeadAt().z, 2 - 0.1F - 0.25F + 0.01F) << "the body never enters the wall";
    EXPECT_GT(HeadAt().z, 2 - 0.1F - 0.25F - 0.1F) << "it walked right up to it";

    // Turned 30 degrees off the wall's normal, the walk carries on sideways along it.
    Rig->Transform.SetPositionAndRotation(glm::vec3(0), engine::Rotation::Yaw(30));
    // The stick is still held forward. At a yaw of 30 half of the push, sin 30, points along +x,
    // parallel to the wall.
    Run(3);
    EXPECT_LT(HeadAt().z, 2 - 0.1F - 0.25F + 0.01F);
    EXPECT_GT(HeadAt().x, 2.5F) << "it slid along the wall instead of sticking";
}

TEST_F(LocomotionTest, ACornerHoldsTheUserWhoKeepsWalkingIntoIt)
{
    Box("WallAhead", {0, 1.5F, 2}, {30, 3, 0.2F});
    Box("WallRight", {2, 1.5F, 0}, {0.2F, 3, 30});
    // At a yaw of 50 the walk presses on both walls at once, about 0.77 of it towards +x and 0.64
    // towards +z, so sliding along one wall leads into the other.
    Rig->Transform.SetRotation(engine::Rotation::Yaw(50));
    Sticks({0, 1});
    for (int second = 0; second < 5; ++second) {
        Run(1);
        EXPECT_LT(HeadAt().z, 1.9F - 0.25F + 0.01F);
        EXPECT_LT(HeadAt().x, 1.9F - 0.25F + 0.01F);
    }
}

TEST_F(LocomotionTest, TheGroundIsWhatLiesBelowTheHeadWithAStepUpAndAFallOffAnEdge)
{
    const struct {
        const char* Name;
        float RigY;
        bool OverHole;
        glm::vec3 BlockCentre, BlockSize;
        float GroundAfter;
    } cases[] = {
        {"a floor just below snaps down", 0.02F, false, {5, 0.5F, 5}, {1, 1, 1}, 0},
        {"a ledge 0.2 m up is fallen from", 0.2F, false, {5, 0.5F, 5}, {1, 1, 1}, 0},
        {"over a hole, a step 0.3 m up is climbed", 0, true, {0, 0.15F, 0}, {1, 0.3F, 1}, 0.3F},
    };
    engine::Object* floor = World().FindObject("Floor");
    // The fallback lies below each expected ground, so a result of 0 or 0.3 can only come from a
    // collider.
    Moves->FallbackGroundY = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // With the floor off, the block is the only thing under the head, its top at 0.15 + 0.15 =
        // 0.3. In the other cases the block stands aside at x 5, z 5.
        floor->SetActive(!c.OverHole);
        engine::Object& block = Box("Block", c.BlockCentre, c.BlockSize);
        Rig->Transform.SetPosition({0, c.RigY, 0});
        Step();
        if (c.RigY > 0.1F) {
            EXPECT_FALSE(Moves->IsGrounded()) << "more than 0.1 m up, it falls instead of snapping";
            EXPECT_GT(RigAt().y, c.GroundAfter);
        }
        Run(1);
        EXPECT_NEAR(RigAt().y, c.GroundAfter, 1e-3F);
        EXPECT_TRUE(Moves->IsGrounded());
        engine::Destroy(&block);
        Step();
    }
    floor->SetActive(true);
}

TEST_F(LocomotionTest, NothingBelowLetsTheRigFallToTheFallbackHeight)
{
    engine::Destroy(World().FindObject("Floor"));
    Moves->FallbackGroundY = -3;
    Step();
    // Falling 3 m at 9.81 m/s^2 takes about 0.8 s, so two seconds leave time to settle.
    Run(2);
    EXPECT_NEAR(RigAt().y, -3, 1e-3F);
    EXPECT_TRUE(Logged("[Ground] rig=(0.00,0.00,0.00) chose y=-3.00 via=<fallback>"));
}

TEST_F(LocomotionTest, AJumpRisesUnderGravityAndLandsOnTheFloor)
{
    Right().Buttons = static_cast<std::uint32_t>(engine::XrButton::Primary);
    Step();
    // The button is down for a single frame; the flight goes on without it.
    Right().Buttons = 0;
    EXPECT_FALSE(Moves->IsGrounded());
    float highest = 0;
    // Landing ends the loop; the frame count only bounds a jump that would not come down.
    for (int frame = 0; frame < 144 && !Moves->IsGrounded(); ++frame) {
        Step();
        highest = std::max(highest, RigAt().y);
    }
    // v^2 / 2g for 4.5 m/s under 9.81 m/s^2.
    EXPECT_NEAR(highest, 4.5F * 4.5F / (2 * 9.81F), 0.05F);
    EXPECT_TRUE(Moves->IsGrounded());
    EXPECT_NEAR(RigAt().y, 0, 1e-4F);
    EXPECT_TRUE(Logged("[Ground] rig=(0.00,0.00,0.00) chose y=0.00 via=Floor"));
    EXPECT_TRUE(Logged("[Ground]   hit#0 y=0.00 normalY=1.00 self=False Floor"));
}

TEST_F(LocomotionTest, ALockStopsWalkingAndJumpingButTurningAndGravityGoOn)
{
    Moves->MovementLocked = true;
    // Starting 1 m up makes gravity visible: the fall takes about 0.45 s of the one second run.
    Rig->Transform.SetPosition({0, 1, 0});
    Right().Buttons = static_cast<std::uint32_t>(engine::XrButton::Primary);
    Sticks({0, 1}, {1, 0});
    Run(1);
    EXPECT_NEAR(RigAt().y, 0, 1e-3F) << "it fell and never jumped";
    EXPECT_LT(std::hypot(HeadAt().x, HeadAt().z), 0.01F) << "no walking";
    EXPECT_GT(RigYaw(), 45) << "the right stick still turns";

    // The sticks are left as they were, forward and right, so only the swapped flags can explain
    // that walking resumes and turning stops.
    Moves->MovementLocked = false;
    Moves->ScrollModeSuppressTurn = true;
    Right().Buttons = 0;
    const float yaw = RigYaw();
    const glm::vec3 head = HeadAt();
    Run(0.5);
    EXPECT_NEAR(RigYaw(), yaw, 1e-3F);
    EXPECT_GT(glm::distance(HeadAt(), head), 1) << "unlocked, it walks";
}

TEST_F(LocomotionTest, TheRoomClampPullsTheHeadBackInside)
{
    Moves->ClampToRoomHalfXZ = 4;
    // The head is 1 m past the limit in x and 0.5 m past it in z. The rig is shifted by that
    // excess, which puts its x at -1.
    Headset->Script().Head.Position = {5, 1.6F, -4.5F};
    Step();
    EXPECT_NEAR(HeadAt().x, 4, 1e-3F);
    EXPECT_NEAR(HeadAt().z, -4, 1e-3F);
    EXPECT_NEAR(RigAt().x, -1, 1e-3F);
}

TEST_F(LocomotionTest, ALoadingRigWaitsSixtySecondsOfRealTimeAtMostThenWarnsOnce)
{
    // Without a floor a rig that was not held would drop at once, so an unchanged height proves
    // the wait.
    engine::Destroy(World().FindObject("Floor"));
    Moves->LoadingMode = true;
    Rig->Transform.SetPosition({0, 2, 0});
    Sticks({0, 1});
    Step(1, 59);
    EXPECT_EQ(RigAt(), glm::vec3(0, 2, 0)) << "nothing moves and nothing falls";
    // This passes the 60 second mark. The five seconds after it show that the warning does not
    // repeat and that the stick, still held, now walks the rig.
    Step(1, 2);
    EXPECT_FALSE(Moves->LoadingMode);
    Step(1, 5);
    EXPECT_EQ(CountLogged("[Locomotion] LoadingMode timed out after 60s; auto-unlocking."), 1);
    EXPECT_GT(RigAt().z, 1);
}

} // namespace
