/*
 * Builds the rig with a scripted head pose and checks the single turn that brings the user to face
 * the target after start-up. The turn waits for head tracking, gives up with a warning after three
 * seconds without it, and is skipped when the head is right over the target. Progress is followed
 * through the log.
 */
#include "Home/Rig/SpawnFaceTarget.h"
#include "Home/Rig/PlayerRig.h"
#include "Render/Camera.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "support/EngineFixture.h"

using namespace quamel;

namespace {

using SpawnFaceTargetTest = testing_support::EngineFixture;

TEST_F(SpawnFaceTargetTest, AUserFacingAwayIsTurnedAboutTheHeadToFaceTheTarget)
{
    engine::SimulatedDevice& headset = PlaySimulatedHeadset();
    headset.Script().HeadTracked = false;
    headset.Script().Head = {{0.5F, 1.6F, 0}, engine::Rotation::Yaw(180)};
    engine::Object& rig = PlayerRig::Build(World());
    // Half a second without tracking stays within the three second wait, so the turn is still
    // pending when tracking begins.
    Step(0.1, 5);
    headset.Script().HeadTracked = true;
    Step(0.1);
    const glm::vec3 headBefore = engine::Camera::Main()->Transform().Position();
    ASSERT_TRUE(RunUntil([&] { return Logged("[SpawnFaceTarget] HMD tracked after"); }, 5, 0.1));

    const engine::Camera* camera = engine::Camera::Main();
    // Both points are taken at height 0, since only the heading is compared.
    const glm::vec3 toTarget = glm::normalize(glm::vec3(0, 0, 2.95F) - glm::vec3(0.5F, 0, 0));
    const glm::vec3 forward = camera->Transform().Forward();
    EXPECT_GT(glm::dot(glm::normalize(glm::vec3(forward.x, 0, forward.z)), toTarget), 0.999F);
    EXPECT_LT(glm::distance(camera->Transform().Position(), headBefore), 1e-3F);
    EXPECT_NEAR(rig.Transform.Position().y, 0, 1e-4F);
}

TEST_F(SpawnFaceTargetTest, AHeadsetThatNeverTracksIsLeftAloneWithOneWarning)
{
    engine::SimulatedDevice& headset = PlaySimulatedHeadset();
    headset.Script().HeadTracked = false;
    engine::Object& rig = PlayerRig::Build(World());
    // 16 steps of 0.25 s make 4 s, past the limit, with time left for a second warning to show.
    Step(0.25, 16);
    EXPECT_EQ(CountLogged("[SpawnFaceTarget] HMD never reported isTracked=true after 3s; skipping rotate-to-face."), 1);
    EXPECT_NEAR(engine::Rotation::YawOf(rig.Transform.Forward()), 0, 1e-3F);
}

TEST_F(SpawnFaceTargetTest, AHeadAboveTheTargetIsNotTurned)
{
    engine::SimulatedDevice& headset = PlaySimulatedHeadset();
    headset.Script().HeadTracked = true;
    // The head shares the target's x and z, which leaves no horizontal direction to turn to.
    headset.Script().Head = {{0, 1.6F, 2.95F}, engine::Rotation::Yaw(90)};
    PlayerRig::Build(World());
    ASSERT_TRUE(
        RunUntil([&] { return Logged("[SpawnFaceTarget] target XZ-coincident with camera; skipping."); }, 5, 0.1));
}

} // namespace
