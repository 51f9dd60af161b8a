/*
 * Checks the light rig by calling it directly and reading what it leaves behind: the look, the
 * ceiling fill, the probe, the world's lights and the log. ApplyMood changes the light within the
 * call, so most looks are compared without running a frame, while probe bakes, destroyed objects
 * and scene loads need a Step before they are checked. World facts reach the rig through
 * OnWorldLoaded or a scene load, and moods through ApplyMood, and several tests depend on the
 * order of the two. Expected numbers are worked out from the room's size and the mood's values.
 */
#include "Worlds/Lighting/QuamelLightRig.h"

#include "Core/Time.h"
#include "Home/ProceduralRoom.h"
#include "LightRigFixture.h"
#include "Render/ReflectionProbe.h"
#include "Render/Volume.h"
#include "Worlds/Lighting/MoodPresets.h"

#include <cmath>

using namespace quamel;

namespace {

class QuamelLightRigTest : public lighting_testing::LightRigFixture {
protected:
    // Asks anew each time instead of keeping a reference; the first call in a test makes the rig.
    QuamelLightRig& Rig() { return QuamelLightRig::EnsureExists(); }

    // Reads straight after applying, with no frame between, so the rig has to set the sun, sky and
    // ambient inside ApplyMood itself.
    Look LookOf(const LightingSettings& settings)
    {
        Rig().ApplyMood(settings);
        return LookNow();
    }

    // The first lamp stands for the whole fill. A missing lamp, a switched off one and one at
    // strength 0 all read as 0, so tests need not care how the rig leaves the fill out.
    float FillIntensity() const
    {
        const engine::Light* fill = NamedLight("[QUAMEL_CeilingFill_0]");
        return fill && fill->IsActiveAndEnabled() ? fill->Intensity : 0;
    }

    // Counts the lights that really shine, whoever owns them; the comparison adds 1 or 0 per
    // light.
    int ShiningDirectionals() const
    {
        int count = 0;
        for (const engine::Light* light : engine::Light::Active())
            count += light->Type == engine::LightType::Directional && light->IsActiveAndEnabled();
        return count;
    }
};

// Needs no engine, as the presets are a plain lookup.
TEST(MoodPresets, NamesAreLookedUpWithoutCaseAndUnknownOnesGetTheNeutralRow)
{
    EXPECT_FLOAT_EQ(MoodPresets::Get("Sunset").TimeOfDay, 0.8F);
    EXPECT_FLOAT_EQ(MoodPresets::Get("CINEMA").CeilingFillIntensity, 0.15F);
    EXPECT_FALSE(MoodPresets::Get("indoor").VisibleSky);
    // Custom has no row of its own and falls back to the neutral one here, although the rig treats
    // that mood specially.
    for (const char* other : {"", "custom", "disco"}) {
        const auto preset = MoodPresets::Get(other);
        EXPECT_FLOAT_EQ(preset.TimeOfDay, 0.55F) << other;
        EXPECT_FLOAT_EQ(preset.CeilingFillIntensity, 1.0F) << other;
        EXPECT_TRUE(preset.VisibleSky) << other;
    }
    EXPECT_EQ(MoodPresets::All.size(), 5U);
    EXPECT_EQ(MoodPresets::All.front(), "daylight");
}

TEST_F(QuamelLightRigTest, SettingsThatMeanTheSameLightTheSame)
{
    // Two settings and whether they must give the same look, so the table can also hold pairs that
    // must differ.
    struct Case {
        const char* What;
        LightingSettings A;
        LightingSettings B;
        bool Same;
    };
    const Case cases[] = {
        {"mood names ignore case", Mood("Sunset"), Mood("sunset"), true},
        {"no mood is daylight", Mood(""), Mood("daylight"), true},
        {"an unknown mood is the neutral daylight row", Mood("disco"), Mood("daylight"), true},
        {"a time of day past 1 is 1", Mood("daylight", 1.3F), Mood("daylight", 1.0F), true},
        {"a negative time of day is the mood's own", Mood("night", -1), Mood("night", 0.05F), true},
        {"warmth is capped at 1", Mood("sunset", -1, 0.8F), Mood("sunset", -1, 0.4F), true},
        {"warmth does change the light", Mood("sunset", -1, 0.8F), Mood("sunset", -1, 0), false},
        {"the time of day moves the sun", Mood("daylight", 1.3F), Mood("daylight", 0.55F), false},
        {"indoor is not daylight", Mood("indoor"), Mood("daylight"), false},
    };
    // C++ does not fix which LookOf runs first. That does no harm, because each call applies its
    // mood and copies the look before the other begins, and Same gives the same answer both ways
    // round.
    for (const Case& c : cases)
        EXPECT_EQ(Same(LookOf(c.A), LookOf(c.B)), c.Same) << c.What;
}

TEST_F(QuamelLightRigTest, DaylightStandsTheSunHighAndSunsetAndCinemaBelowTheHorizon)
{
    const Look day = LookOf(Mood("daylight"));
    // 71.3 degrees up at 0.55 of the day, a little warm of white at about 5920 K.
    EXPECT_NEAR(day.SunIntensity, 2.863F, 0.01F);
    // The sun's forward vector points down at the ground, so its negated y is the sine of the
    // sun's height.
    EXPECT_NEAR(std::asin(-day.SunForward.y), glm::radians(71.3F), 0.01F);
    EXPECT_NEAR(day.SunColour.g, 0.960F, 0.005F);
    EXPECT_NEAR(day.SunColour.b, 0.920F, 0.005F);
    EXPECT_FLOAT_EQ(day.SkyExposure, 1);
    // 0.9472 is the sine of 71.3 degrees, so the boost follows the sun's height: (0.7 + 0.2842) *
    // 0.7 is about 0.689.
    EXPECT_NEAR(QuamelLightRig::LastAppliedAmbientBoost(), (0.7F + 0.3F * 0.9472F) * 0.7F, 1e-3F);
    EXPECT_EQ(engine::RenderSettings::GetAmbientMode(), engine::AmbientMode::Flat);

    // Below the horizon the sun gives exactly 0, hence the exact comparison, and the sky falls to
    // half its daytime exposure.
    for (const char* below : {"sunset", "cinema"}) {
        const Look look = LookOf(Mood(below));
        EXPECT_EQ(look.SunIntensity, 0) << below;
        EXPECT_FLOAT_EQ(look.SkyExposure, 0.5F) << below;
    }
    EXPECT_FLOAT_EQ(LookOf(Mood("cinema")).Reflections, 0.4F);
}

TEST_F(QuamelLightRigTest, TheCustomMoodTakesTheHostsValuesAndIgnoresTheTimeOfDay)
{
    // The time of day is set although custom ignores it, so that changing it further down can
    // prove it has no effect.
    LightingSettings custom = Mood("custom", 0.2F);
    custom.directional_intensity = 1.6F;
    custom.directional_color = {1, 0.5F, 0.25F};
    custom.ambient_color = {0.5F, 0.6F, 0.7F};
    custom.ambient_intensity = 0.05F;
    const Look look = LookOf(custom);
    EXPECT_TRUE(Rig().IsCustomMoodActive());
    EXPECT_FLOAT_EQ(look.SunIntensity, 1.6F);
    EXPECT_TRUE(Near(look.SunColour, {1, 0.5F, 0.25F, 1}));
    EXPECT_TRUE(Near(look.SkyTop, {0.5F, 0.6F, 0.7F, 1}));
    EXPECT_EQ(engine::RenderSettings::GetAmbientMode(), engine::AmbientMode::Skybox);
    // The host's 0.05 is raised to 0.1. A value well above that, such as 0.8, comes through
    // unchanged in the debug ambient test.
    EXPECT_FLOAT_EQ(engine::RenderSettings::AmbientIntensity(), 0.1F);
    // Lets the bake that the first custom mood asked for reach the log, so that the count below is
    // a settled starting point.
    Step();
    const int bakes = Bakes();

    custom.time_of_day = 0.9F;
    EXPECT_TRUE(Same(LookOf(custom), look));
    Step(1.0 / 72, 2);
    EXPECT_EQ(Bakes(), bakes) << "another time of day is the same custom light";
}

// The count adds up over the whole test, so an expected 1 after the second part means that no
// further bake was scheduled.
TEST_F(QuamelLightRigTest, TheProbeBakesOnceForRepeatedOrBunchedChanges)
{
    // Both changes fall in one frame, before any Step, and must share one bake.
    Rig().ApplyMood(Mood("sunset"));
    Rig().ApplyMood(Mood("night"));
    Step(1.0 / 72, 3);
    EXPECT_EQ(Bakes(), 1) << "two changes in one frame";

    Rig().ApplyMood(Mood("night"));
    Step(1.0 / 72, 3);
    EXPECT_EQ(Bakes(), 1) << "the same settings again";

    // Night's own hour is 0.05, so 0.1 is a real change and earns the second bake.
    Rig().ApplyMood(Mood("night", 0.1F));
    Step(1.0 / 72, 3);
    EXPECT_EQ(Bakes(), 2);
    EXPECT_TRUE(Logged("reflection probe bake scheduled (id=2) at "));
}

// The fill's strength is the room's share times the mood's, and it has to follow later moods
// without the world being loaded again.
TEST_F(QuamelLightRigTest, AnIndoorWorldWithoutLightsGetsACeilingFillAtTheMoodsStrength)
{
    // No mood has been applied yet, so loading the world makes the rig choose daylight, and its
    // fill factor 1.4 gives 1.2 * 1.4 = 1.68.
    Rig().OnWorldLoaded(&Room(true), false);
    EXPECT_TRUE(Logged("indoor=True worldHasLights=False ceilingFill=True"));
    EXPECT_TRUE(Logged("[QuamelLightRig] no mood applied yet — applying default daylight"));
    // A room 10 x 3.2 x 8 m is small enough for the fill's least strength, 1.2, times the mood's.
    EXPECT_NEAR(FillIntensity(), 1.2F * 1.4F, 1e-4F);
    const engine::Light* corner = NamedLight("[QUAMEL_CeilingFill_3]");
    ASSERT_NE(corner, nullptr);
    EXPECT_EQ(corner->RenderMode, engine::LightRenderMode::NotImportant);
    // The lamp hangs 3 m and 2.4 m from the middle, three tenths of the room's 10 and 8 m, and
    // half a metre below the roof's top at 3.1.
    EXPECT_NEAR(glm::distance(corner->Transform().Position(), glm::vec3(3, 2.6F, 2.4F)), 0, 1e-4F);
    // Half the room's diagonal: the square root of 100 + 10.24 + 64 is 13.2, and half of that is
    // 6.6.
    EXPECT_NEAR(corner->Range, 6.6F, 0.01F);

    // Cinema's factor 0.15 brings the same lamp down to 0.18, and going back to daylight must
    // restore 1.68, so the factors do not pile up.
    Rig().ApplyMood(Mood("cinema"));
    EXPECT_NEAR(FillIntensity(), 1.2F * 0.15F, 1e-4F);
    Rig().ApplyMood(Mood("daylight"));
    EXPECT_NEAR(FillIntensity(), 1.2F * 1.4F, 1e-4F);
}

TEST_F(QuamelLightRigTest, OutdoorWorldsAndWorldsWithTheirOwnLightsGetNoFill)
{
    struct Case {
        bool Roof;
        bool Authored;
    };
    // Each case fails one condition of the fill: the first has no roof, the second has a roof but
    // says that the world brings its own lights.
    for (const Case c : {Case{false, false}, Case{true, true}}) {
        engine::Object& world = Room(c.Roof);
        Rig().OnWorldLoaded(&world, c.Authored);
        EXPECT_EQ(FillIntensity(), 0) << c.Roof << c.Authored;
        // The room goes and a frame runs before the next case, so that its boxes do not stand in
        // the next world.
        engine::Destroy(&world);
        Step();
    }
}

// A size below 0 in the table means that the size is not checked for that case.
TEST_F(QuamelLightRigTest, TheProbeStandsInTheWorldOrInTheFallbackBox)
{
    struct Case {
        const char* What;
        bool WithWorld;
        bool WithRenderers;
        glm::vec3 Position;
        float Size;
    };
    // In the last row 6.6 is half the diagonal of the 10 x 3.2 x 8 room. The first row stands at
    // 1.5 m and the others at 2.5 m, which tells no world from an empty one.
    const Case cases[] = {
        {"no world", false, false, {0, 1.5F, 0}, -1},
        {"a world without renderers", true, false, {0, 2.5F, 0}, 5.196F},
        {"a 10 x 3.2 x 8 room", true, true, {0, 2.5F, 0}, 6.6F},
    };
    for (const Case& c : cases) {
        engine::Object* world = nullptr;
        if (c.WithWorld)
            world = c.WithRenderers ? &Room(true) : &World().Create("Empty");
        Rig().OnWorldLoaded(world, false);
        const engine::ReflectionProbe& probe = *Rig().Probe();
        EXPECT_NEAR(glm::distance(probe.Transform().Position(), c.Position), 0, 1e-3F) << c.What;
        if (c.Size > 0)
            EXPECT_NEAR(probe.Size.x, c.Size, 0.01F) << c.What;
        if (world)
            engine::Destroy(world);
        Step();
    }
}

// The rig has to remember how each light stood when the world was loaded, not merely switch them
// all on again.
TEST_F(QuamelLightRigTest, TheAuthoredOverrideSwitchesTheWorldsLightsOffAndBack)
{
    engine::Object& world = Room(false);
    engine::Light& on = Lamp(world, engine::LightType::Point, 2);
    engine::Light& off = Lamp(world, engine::LightType::Spot, 2);
    // Must come before OnWorldLoaded, because that is the state which is put back later.
    off.SetEnabled(false);
    Rig().OnWorldLoaded(&world, true);

    LightingSettings settings = Mood("daylight");
    settings.override_authored = true;
    Rig().ApplyMood(settings);
    EXPECT_FALSE(on.Enabled());
    EXPECT_FALSE(off.Enabled());
    EXPECT_TRUE(Rig().Sun()->Enabled()) << "the rig's own sun is not the world's";

    // Same mood as before with just the override changed, so this flag alone must be enough for
    // the rig to act.
    settings.override_authored = false;
    Rig().ApplyMood(settings);
    EXPECT_TRUE(on.Enabled());
    EXPECT_FALSE(off.Enabled()) << "put back as the world was loaded";
}

// The multiplier replaces the computed ambient boost, so 0 gives black with the alpha still at 1.
TEST_F(QuamelLightRigTest, ADebugAmbientOfZeroBlacksOutEveryMoodButCustom)
{
    QuamelLightRig::SetDebugAmbientMult(0);
    for (std::string_view mood : MoodPresets::All) {
        EXPECT_TRUE(Near(LookOf(Mood(std::string(mood))).Ambient, {0, 0, 0, 1})) << mood;
        EXPECT_EQ(QuamelLightRig::LastAppliedAmbientBoost(), 0) << mood;
    }
    // The multiplier is still 0 here, yet the custom mood keeps the host's 0.8, as it takes its
    // ambient from the skybox mode.
    LightingSettings custom = Mood("custom");
    custom.ambient_intensity = 0.8F;
    Rig().ApplyMood(custom);
    EXPECT_EQ(engine::RenderSettings::GetAmbientMode(), engine::AmbientMode::Skybox);
    EXPECT_FLOAT_EQ(engine::RenderSettings::AmbientIntensity(), 0.8F);

    // A negative multiplier ends the override, and night's boost is worked out from the mood
    // again.
    QuamelLightRig::SetDebugAmbientMult(-1);
    Rig().ApplyMood(Mood("night"));
    EXPECT_NEAR(QuamelLightRig::LastAppliedAmbientBoost(), 0.574F, 1e-3F) << "computed again";
}

// Home resets the look just when a room's mood has been applied before, so the first visit and the
// second one must end differently.
TEST_F(QuamelLightRigTest, HomeForgetsTheRoomsMoodAndGoesBackToDaylight)
{
    for (const char* scene : {"Home", "InRoom"})
        World().RegisterScene(scene, [](engine::World& world) { BuildProceduralRoom(world); });
    // The rig must exist before the first scene is loaded, or it could not react to that load.
    Rig();
    World().LoadScene("Home");
    Step();
    EXPECT_FALSE(Logged("resetting sticky room mood")) << "without a mood Home changes nothing";
    EXPECT_EQ(engine::RenderSettings::Skybox()->Name, "FallbackSky");
    // Applies daylight and keeps the look as the reference for the return to Home.
    const Look daylight = LookOf(Mood("daylight"));
    World().LoadScene("InRoom");
    Step();
    Rig().ApplyMood(Mood("night"));
    // Guards the check at the end: if night looked like daylight, coming back to daylight would
    // prove nothing.
    EXPECT_FALSE(Same(LookNow(), daylight));

    World().LoadScene("Home");
    Step();
    EXPECT_TRUE(Logged("[QuamelLightRig] Home loaded — resetting sticky room mood 'night'"));
    EXPECT_TRUE(Same(LookNow(), daylight));
    EXPECT_EQ(engine::RenderSettings::Skybox()->Name, "QuamelRigSky") << "the rig's sky again, not the room's";
}

// The count is 1 before and after the mood, so the log line and the rig's own sun are needed to
// tell which sun is meant.
TEST_F(QuamelLightRigTest, OnceTheRigLightsAScene_ItsSunIsTheOnlyOne)
{
    World().RegisterScene("InRoom", [](engine::World& world) { BuildProceduralRoom(world); });
    World().LoadScene("InRoom");
    Step();
    EXPECT_EQ(ShiningDirectionals(), 1) << "the room's own sun, before the rig";

    Rig().ApplyMood(Mood("daylight"));
    EXPECT_EQ(ShiningDirectionals(), 1);
    EXPECT_TRUE(Logged("[QuamelLightRig] disabled baked 'InRoom Sun Light'"));

    // The next visit builds the room with its sun again, while the rig's stays lit.
    World().LoadScene("InRoom");
    Step();
    // No mood is applied after this second load, so the rig has to put out the new room's sun by
    // itself when the scene comes in.
    EXPECT_EQ(ShiningDirectionals(), 1);
    EXPECT_TRUE(Rig().Sun()->IsActiveAndEnabled());
}

TEST_F(QuamelLightRigTest, TheDiagnosticsTellTheStateAtMostEveryThreeSeconds)
{
    // Two moods at the same moment give one line. It shows the first, as 2.86 is daylight's sun.
    Rig().ApplyMood(Mood("daylight"));
    Rig().ApplyMood(Mood("night"));
    EXPECT_EQ(CountLogged("[QuamelLightRig:DIAG] mood=applied sun.enabled=True"), 1);
    EXPECT_TRUE(Logged("directionals_in_scene=1 brightest_directional=[QUAMEL_RigSun]@2.86 ambientMode=Flat "
                       "ambientIntensity=1.00 skybox=QUAMEL/ProceduralSky reflectionIntensity=1.00 "
                       "customReflection=null"));
    // The test makes no camera, so the second kind of line reports that, under the same time
    // limit.
    EXPECT_EQ(CountLogged("[QuamelLightRig:HIT] no main camera"), 1);

    // Seven frames of half a second make 3.5 s, just past the limit, and even the same mood again
    // then writes a new pair of lines.
    Step(0.5, 7);
    Rig().ApplyMood(Mood("night"));
    EXPECT_EQ(CountLogged("[QuamelLightRig:DIAG]"), 2);
    EXPECT_EQ(CountLogged("[QuamelLightRig:HIT]"), 2);
}

TEST_F(QuamelLightRigTest, TheRigIsMadeOnceWithItsBaseVolumeAndKeptAcrossScenes)
{
    QuamelLightRig& rig = Rig();
    // Compares addresses, so a second rig with equal values would fail.
    EXPECT_EQ(&Rig(), &rig);
    EXPECT_TRUE(rig.Object().KeptAcrossScenes());
    EXPECT_EQ(rig.Object().Name, "[QUAMEL_LightRig]");
    EXPECT_TRUE(Logged("[QuamelLightRig] base post volume created (Neutral tonemap, EV 0, priority -100)."));
    // Resolves the volumes as they stand after the rig is made, so the result shows the base
    // volume at work and not just its log line.
    const engine::PostSettings post = engine::Volume::Resolve();
    EXPECT_EQ(post.Tonemapping, engine::TonemapMode::Neutral);
    EXPECT_EQ(post.PostExposure, 0);
}

} // namespace
