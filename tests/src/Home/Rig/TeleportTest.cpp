/*
 * Aims the right controller, pushes its stick to raise the teleport arc and eases it off to jump,
 * checking the arc, the reticle and where the head ends up. A push past the upper threshold aims,
 * values between the thresholds freeze the arc, and dropping below the lower one teleports if the
 * target is valid. Each push runs one frame, so the aim has to be set before the push that should
 * use it.
 */
#include "Home/Rig/CameraRules.h"
#include "Home/Rig/TeleportLocomotor.h"
#include "Physics/SphereCollider.h"
#include "Render/LineRenderer.h"
#include "src/Home/Rig/LocomotionFixture.h"

using namespace quamel;

namespace {

/// The rig set to teleport, the right controller held at the chest and aimed ahead and down at the floor.
class TeleportTest : public rig_testing::LocomotionFixture {
protected:
    void SetUp() override
    {
        LocomotionFixture::SetUp();
        UserComfortPrefs::SetLocomotionMode(UserComfortPrefs::LocomotionTeleport);
        Aim({0, -0.5F, 1});
    }

    void Aim(glm::vec3 direction) { Right().Aim = {HandAt, engine::Rotation::LookRotation(glm::normalize(direction))}; }
    void Push(float y)
    {
        Sticks({0, 0}, {0, y});
        Step();
    }
    TeleportLocomotor& Teleport() const { return *Moves->Teleport(); }
    bool ArcShown() const { return Teleport().ArcRenderer() && Teleport().ArcRenderer()->Enabled(); }
    bool ReticleShown() const { return Teleport().Reticle() && Teleport().Reticle()->ActiveInHierarchy(); }

    static constexpr glm::vec3 HandAt{0.2F, 1.2F, 0.3F};
};

TEST_F(TeleportTest, AGreenArcOnTheFloorPutsTheHeadOverItsPointWhenTheStickIsLetGo)
{
    // The head is off the rig's origin, so the checks after the release tell a head placed over
    // the target from an origin placed there.
    Headset->Script().Head.Position = {-0.3F, 1.6F, -0.2F};
    Push(0.7F);
    ASSERT_TRUE(ArcShown());
    EXPECT_TRUE(Teleport().HasValidTarget());
    EXPECT_EQ(Teleport().ArcRenderer()->StartColor, TeleportLocomotor::ValidColour);
    EXPECT_TRUE(ReticleShown());
    const glm::vec3 target = Teleport().Target();
    EXPECT_NEAR(target.y, 0, 1e-3F);
    EXPECT_GT(target.z, 1);
    EXPECT_EQ(Teleport().ArcRenderer()->Object().Layer(), NoMirrorLayer);

    // Below the release line; the target was copied beforehand to compare with the landing.
    Push(0.2F);
    EXPECT_NEAR(HeadAt().x, target.x, 1e-3F);
    EXPECT_NEAR(HeadAt().z, target.z, 1e-3F);
    EXPECT_NEAR(RigAt().y, 0, 1e-3F);
    EXPECT_TRUE(Moves->IsGrounded());
    EXPECT_FALSE(ArcShown());
    EXPECT_FALSE(ReticleShown());
}

TEST_F(TeleportTest, ARedArcOnAWallGoesNowhere)
{
    Box("Wall", {0, 1.5F, 1.5F}, {10, 3, 0.2F});
    Aim({0, 0.1F, 1});
    Push(0.7F);
    ASSERT_TRUE(ArcShown());
    EXPECT_FALSE(Teleport().HasValidTarget());
    EXPECT_EQ(Teleport().ArcRenderer()->EndColor, TeleportLocomotor::InvalidColour);
    EXPECT_FALSE(ReticleShown());
    // The wall's near face is at 1.5 - 0.1 = 1.4.
    EXPECT_NEAR(Teleport().Arc().back().z, 1.4F, 1e-3F) << "the arc ends on the wall";
    Push(0.2F);
    EXPECT_NEAR(glm::length(RigAt()), 0, 1e-4F);
}

TEST_F(TeleportTest, AnArcIntoTheSkySamplesJustShortOfTheLongestFlight)
{
    // Aimed almost straight up, the arc meets nothing, so its length is set by flight time alone:
    // 37 samples 0.04 s apart make 1.48 s.
    Aim({0, 1, 0.001F});
    Push(0.9F);
    EXPECT_EQ(Teleport().Arc().size(), 38U) << "the start and 37 samples, the last at about 1.48 s";
    EXPECT_FALSE(Teleport().HasValidTarget());
}

TEST_F(TeleportTest, BetweenTheThresholdsTheArcHoldsStillAndTheReleaseUsesIt)
{
    Push(0.7F);
    const glm::vec3 target = Teleport().Target();
    // The new aim points well to the right, so an arc that still followed the hand would move its
    // target.
    Aim({0.8F, -0.5F, 0.3F});
    Push(0.5F);
    Push(0.3F);
    EXPECT_EQ(Teleport().Target(), target) << "frozen while the thumb eases off";
    EXPECT_TRUE(ArcShown());
    // 0.3 still held the arc, and 0.29 is the first value to count as letting go.
    Push(0.29F);
    EXPECT_NEAR(HeadAt().x, target.x, 1e-3F);
    EXPECT_NEAR(HeadAt().z, target.z, 1e-3F);
}

TEST_F(TeleportTest, TheArcPassesThroughTheUsersOwnColliders)
{
    engine::Object& palm = World().Create("Palm", &Rig->Transform);
    // The offset is 0.18 m along the aim set up for the hand, so the sphere sits right in the
    // arc's path. Being a child of the rig is what makes it the user's own.
    palm.Transform.SetLocalPosition(HandAt + glm::vec3(0, -0.08F, 0.16F));
    palm.AddComponent<engine::SphereCollider>().Radius = 0.1F;
    Push(0.7F);
    EXPECT_TRUE(Teleport().HasValidTarget());
    EXPECT_NEAR(Teleport().Target().y, 0, 1e-3F);
}

TEST_F(TeleportTest, ALockOrTheScreenLaserPutsTheArcAwayAndNothingHappens)
{
    for (bool* restraint : {&Moves->MovementLocked, &Moves->ScrollModeSuppressWalk}) {
        Push(0.7F);
        ASSERT_TRUE(ArcShown());
        *restraint = true;
        // The stick stays pushed, so it is the restraint that puts the arc away; the release after
        // it must not use the old target.
        Push(0.7F);
        EXPECT_FALSE(ArcShown());
        EXPECT_FALSE(Teleport().Engaged());
        Push(0.1F);
        EXPECT_NEAR(glm::length(RigAt()), 0, 1e-4F);
        *restraint = false;
    }
}

TEST_F(TeleportTest, WithoutControllersTheArcLeavesTheHeadLevel)
{
    for (const char* name : {"LeftInteractors", "RightInteractors"})
        engine::Destroy(World().FindObject(name));
    Step();
    Push(0.7F);
    ASSERT_GE(Teleport().Arc().size(), 2U);
    const glm::vec3 first = Teleport().Arc()[1] - Teleport().Arc()[0];
    EXPECT_NEAR(first.x, 0, 1e-3F);
    // A level launch has no upward speed, so the first 0.04 s sample drops by half g t squared,
    // about 8 mm.
    EXPECT_NEAR(first.y, -0.5F * 9.81F * 0.04F * 0.04F, 1e-3F);
    EXPECT_NEAR(Teleport().Arc()[0].y, 1.6F, 1e-3F);
}

} // namespace
