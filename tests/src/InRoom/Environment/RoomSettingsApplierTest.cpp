/*
 * These tests feed room states to a RoomSettingsApplier and check the exposure, the lighting and
 * the turning speed that come out. A state goes in as a written packet through RoomStateSync,
 * whose change event the applier listens to, and the results are read back from the resolved
 * render volume, the rig's Locomotion and the log. The first fixture puts just the sync and the
 * applier on one object, while the last test runs a whole session to prove that the two are
 * connected there as well.
 */
#include "InRoom/Environment/RoomSettingsApplier.h"

#include "Core/Json.h"
#include "Home/Rig/Locomotion.h"
#include "InRoom/Session/DataChannelDispatcher.h"
#include "InRoom/Session/Frames.h"
#include "Render/Volume.h"
#include "Worlds/Lighting/QuamelLightRig.h"
#include "Worlds/Lighting/WorldLightingState.h"
#include "src/InRoom/Session/RoomSessionFixture.h"
#include "support/EngineFixture.h"

#include <cmath>

using namespace quamel;

namespace {

RoomState WithLighting(const LightingSettings& lighting)
{
    RoomState state;
    state.settings = RoomSettings{};
    state.settings->lighting = lighting;
    return state;
}

// The sun and ambient intensities matter to the exposure for the custom mood, whose bias is worked
// out from them; the named moods in these tests leave them at 0.
LightingSettings Lighting(std::string mood, float brightnessEv = 0, float sun = 0, float ambient = 0)
{
    LightingSettings lighting;
    lighting.mood = std::move(mood);
    lighting.brightness_ev = brightnessEv;
    lighting.time_of_day = -1;
    lighting.directional_intensity = sun;
    lighting.ambient_intensity = ambient;
    return lighting;
}

class RoomSettingsApplierTest : public testing_support::EngineFixture {
protected:
    // Members are built in the order they are declared, so the sync is already on the object when
    // the applier is added beside it.
    engine::Object& Session = World().Create("Session");
    RoomStateSync& Sync = Session.AddComponent<RoomStateSync>();
    RoomSettingsApplier& Applier = Session.AddComponent<RoomSettingsApplier>();

    void Receive(const RoomState& state)
    {
        Sync.OnIncoming(PacketFrame::Write(RoomStateSync::KindRoomState, engine::json::Write(state)));
    }
    static float Exposure() { return engine::Volume::Resolve().PostExposure; }
};

TEST_F(RoomSettingsApplierTest, TheRoomsExposureIsTheMoodsBiasAndTheBrightnessOnTheWorldsBaseline)
{
    struct Case {
        LightingSettings Lighting;
        float Baseline;
        float Expected;
    };
    // The expected value is bias + brightness + baseline, held within -10 to 5. Cinema has a bias
    // of -1.5, so -1.5 - 3 - 6 = -10.5 becomes -10; night has -1, so -1 + 3 + 4 = 6 becomes 5. The
    // custom mood takes log2 of its combined light instead, about 0.44 for 1.36, and ignores the
    // brightness of 2. With both intensities at 0 its bias is 0, since log2(0) would be minus
    // infinity.
    const Case cases[] = {
        {Lighting("daylight", 0.5F), -1, -0.5F},
        {Lighting("cinema", -3), -6, -10}, // -10.5, clamped
        {Lighting("sunset"), 0, -0.3F},
        {Lighting("CUSTOM", 2, 1.6F, 1.0F), 0, std::log2(1.36F)},
        {Lighting("custom", 0, 1.6F, 1.0F), -1, std::log2(1.36F) - 1},
        {Lighting("custom", 0, 0, 0), -1, -1},
        {Lighting("night", 3), 4, 5}, // 6, clamped
    };
    for (const Case& c : cases) {
        // The baseline must be in place before the state arrives, because the exposure is read
        // straight after it with no frame in between.
        WorldLightingState::SetBaselineEv(c.Baseline);
        Receive(WithLighting(c.Lighting));
        EXPECT_NEAR(Exposure(), c.Expected, 1e-4F) << c.Lighting.mood << " " << c.Lighting.brightness_ev;
    }
    EXPECT_TRUE(Logged("[RoomSettingsApplier] subscribed to OnStateChanged."));
    // Seven states were applied, yet the volume was built once and reused.
    EXPECT_EQ(CountLogged("[RoomSettingsApplier] exposure volume profile created with ColorAdjustments + Bloom "
                          "(threshold=1.2 intensity=0.12) + Neutral tonemapping (priority 100)."),
              1);
    EXPECT_EQ(CountLogged("[RoomSettingsApplier] lights in scene: total=1 directional=1; rig owns scene lighting "
                          "(mood=daylight brightness_ev=0.50 time_of_day=-1.00)."),
              1);
    const engine::PostSettings post = engine::Volume::Resolve();
    EXPECT_FLOAT_EQ(post.BloomThreshold, 1.2F);
    EXPECT_FLOAT_EQ(post.BloomIntensity, 0.12F);
    EXPECT_FLOAT_EQ(post.BloomScatter, 0.55F);
}

TEST_F(RoomSettingsApplierTest, EveryStateIsAppliedButTheSameLightBakesTheProbeOnce)
{
    const RoomState state = WithLighting(Lighting("sunset", 1));
    Receive(state);
    // Frames run between the two states, so the second one meets a bake that was already scheduled
    // and must recognise that the light has not changed.
    Step(1.0 / 72, 3);
    Receive(state);
    Step(1.0 / 72, 3);
    EXPECT_EQ(CountLogged("[RoomSettingsApplier] applying settings: dir=0.00 amb=0.00"), 2);
    EXPECT_EQ(CountLogged("[QuamelLightRig] reflection probe bake scheduled"), 1);
    ASSERT_TRUE(Applier.Last());
    EXPECT_EQ(Applier.Last()->lighting.mood, "sunset");
}

TEST_F(RoomSettingsApplierTest, TheRoomsTurningSpeedReachesTheRigWithinThirtyToThreeSixty)
{
    auto& locomotion = World().Create("PlayerRig").AddComponent<Locomotion>();
    const struct {
        float Sent, Applied;
    } cases[] = {{120, 120}, {5, 30}, {1000, 360}, {-40, 30}};
    // The same rig is used throughout, so a value that was not applied would leave the previous
    // speed behind: 5 would still read 120 instead of 30.
    for (const auto& c : cases) {
        RoomState state = WithLighting(Lighting("day"));
        state.settings->comfort.smooth_turn_deg_per_sec = c.Sent;
        Receive(state);
        EXPECT_EQ(locomotion.SmoothTurnDegPerSec, c.Applied) << c.Sent;
    }
}

TEST_F(RoomSettingsApplierTest, AStateWithoutSettingsChangesNothing)
{
    // The settings are optional and empty here. Neither the exposure volume nor the light rig may
    // exist afterwards, which shows that both are created on the first settings and not when the
    // applier starts.
    Receive(RoomState{});
    EXPECT_FALSE(Logged("[RoomSettingsApplier] applying settings"));
    EXPECT_FALSE(World().FindObject(RoomSettingsApplier::ExposureVolumeName));
    EXPECT_FALSE(World().FindFirst<QuamelLightRig>());
}

TEST_F(RoomSettingsApplierTest, ADisabledApplierHearsNoStatesUntilEnabledAgain)
{
    Applier.SetEnabled(false);
    Receive(WithLighting(Lighting("night")));
    EXPECT_FALSE(Logged("[RoomSettingsApplier] applying settings"));
    Applier.SetEnabled(true);
    Receive(WithLighting(Lighting("night")));
    // One and not two: the state missed while disabled is not made up for on enabling, and the
    // applier waits for the next one.
    EXPECT_EQ(CountLogged("[RoomSettingsApplier] applying settings"), 1);
    EXPECT_EQ(CountLogged("[RoomSettingsApplier] subscribed to OnStateChanged."), 2);
}

class RoomSettingsWiringTest : public session_testing::RoomSessionFixture {};

TEST_F(RoomSettingsWiringTest, TheSessionCarriesAnApplierThatHearsItsRoomState)
{
    RoomSession& session = Start();
    auto* applier = session.Object().GetComponent<RoomSettingsApplier>();
    ASSERT_NE(applier, nullptr);
    auto* router = session.Object().GetComponent<DataChannelDispatcher>();
    // Both must point to the same sync; an applier listening to another one would never hear the
    // packets that the dispatcher routes.
    EXPECT_EQ(applier->Sync.Get(), router->RoomState.Get());

    session.OnDataReceived.Raise(
        PacketFrame::Write(RoomStateSync::KindRoomState, engine::json::Write(WithLighting(Lighting("cinema")))),
        "host");
    EXPECT_EQ(CountLogged("[RoomSettingsApplier] applying settings"), 1);
    // Cinema's bias of -1.5 with no brightness, on a baseline of 0.
    EXPECT_NEAR(engine::Volume::Resolve().PostExposure, -1.5F, 1e-4F);
}

} // namespace
