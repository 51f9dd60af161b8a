/*
 * Checks what WorldLightingApplier does with a world before the rig lights it: taming its lights,
 * taking fog and exposure baseline from the manifest, and stripping lightmaps. Pruning is tested
 * alone through PruneInsaneLights, whose result says whether a usable light remains. The other
 * tests go through Apply, which also passes the world on to the rig. Fog and baseline live in
 * global state, so one test applies several worlds in a row to show what carries over and what is
 * reset.
 */
#include "Worlds/Lighting/WorldLightingApplier.h"

#include "LightRigFixture.h"
#include "Render/MeshRenderer.h"
#include "Render/ReflectionProbe.h"
#include "Worlds/Lighting/WorldLightingState.h"

using namespace quamel;

namespace {

class WorldLightingApplierTest : public lighting_testing::LightRigFixture {
protected:
    using WorldLighting = WorldLightingApplier::WorldLighting;
};

// Three lamps, three outcomes: too far a reach removes a lamp, too much strength is cut down to
// 10, and a directional light is not judged by its range.
TEST_F(WorldLightingApplierTest, InsaneLightsAreTamedAndOnlyUsableOnesCountAsTheWorldsOwn)
{
    engine::Object& world = Room(true);
    engine::Light& far = Lamp(world, engine::LightType::Point, 2, 80);
    engine::Light& glaring = Lamp(world, engine::LightType::Spot, 40, 20);
    engine::Light& wideSun = Lamp(world, engine::LightType::Directional, 1, 500);
    EXPECT_TRUE(WorldLightingApplier::PruneInsaneLights(world));
    EXPECT_FALSE(far.Object().ActiveSelf()) << "a lamp reaching 80 m goes with its object";
    EXPECT_FLOAT_EQ(glaring.Intensity, 10);
    EXPECT_TRUE(glaring.IsActiveAndEnabled());
    EXPECT_TRUE(wideSun.IsActiveAndEnabled()) << "a directional light has no reach";
    // The two kept are the lamp cut from 40 to 10 and the directional light. The dropped lamp
    // reaches 80 m, past the limit of 50.
    EXPECT_TRUE(Logged("[WorldLightingApplier] pruned 1 insane light(s) (>10 intensity), dropped 1 oversized "
                       "point/spot (>50m range), kept 2 usable authored light(s)."));
}

// One lamp for each way of not counting: pruned for its reach, switched off, and shining at
// strength 0. With a roof and no usable light the rig's fill has to appear.
TEST_F(WorldLightingApplierTest, AWorldWhoseLightsAreAllPrunedOrOffHasNoneOfItsOwn)
{
    engine::Object& world = Room(true);
    Lamp(world, engine::LightType::Point, 2, 80);
    Lamp(world, engine::LightType::Spot, 3).SetEnabled(false);
    Lamp(world, engine::LightType::Point, 0);
    WorldLightingApplier::Apply(std::nullopt, &world);
    EXPECT_TRUE(Logged("authoredLights=False"));
    EXPECT_TRUE(NamedLight("[QUAMEL_CeilingFill_0]")) << "so the rig fills the indoor world itself";
}

// Here the light sits on the floor's own object, so switching the object off would take the
// floor's mesh with it, and just the component is disabled.
TEST_F(WorldLightingApplierTest, AnOversizedLightOnAMeshNodeGoesOutButTheMeshStays)
{
    engine::Object& world = Room(true);
    engine::Object& floor = world.Transform.Find("Floor")->Owner();
    auto& light = floor.AddComponent<engine::Light>();
    light.Range = 80;
    // False, because the oversized light was the world's sole one.
    EXPECT_FALSE(WorldLightingApplier::PruneInsaneLights(world));
    EXPECT_TRUE(floor.ActiveSelf());
    EXPECT_FALSE(light.Enabled());
}

TEST_F(WorldLightingApplierTest, FogAndTheBaselineComeFromTheManifestAndResetWithEachWorld)
{
    // Set before Apply, so that there is an earlier density for the manifest's 0 to keep.
    engine::RenderSettings::SetFogDensity(0.03F);
    WorldLighting lighting;
    lighting.fog_enabled = true;
    lighting.fog_color = {0.2F, 0.3F, 0.4F};
    lighting.fog_density = 0;
    lighting.exposure_baseline = -1;
    WorldLightingApplier::Apply(lighting, &Room(false));
    EXPECT_TRUE(engine::RenderSettings::Fog());
    EXPECT_FLOAT_EQ(engine::RenderSettings::FogDensity(), 0.03F) << "a density of 0 keeps the one before";
    EXPECT_EQ(engine::RenderSettings::GetFogMode(), engine::FogMode::ExponentialSquared);
    EXPECT_TRUE(Near(engine::RenderSettings::FogColor(), {0.2F, 0.3F, 0.4F, 1}));
    EXPECT_FLOAT_EQ(WorldLightingState::BaselineEv(), -1);
    EXPECT_TRUE(Logged("[WorldLightingApplier] applied: fog=True baselineEv=-1.00 authoredLights=False"));

    // A density above 0 does replace the earlier one.
    lighting.fog_density = 0.01F;
    WorldLightingApplier::Apply(lighting, &Room(false));
    EXPECT_FLOAT_EQ(engine::RenderSettings::FogDensity(), 0.01F);

    // Neither manifest nor world: fog and baseline must fall back to off and 0, not stay as the
    // last world left them. The probe at 1.5 m is the rig's place for no world.
    WorldLightingApplier::Apply(std::nullopt, nullptr);
    EXPECT_FALSE(engine::RenderSettings::Fog());
    EXPECT_EQ(WorldLightingState::BaselineEv(), 0);
    EXPECT_NEAR(QuamelLightRig::EnsureExists().Probe()->Transform().Position().y, 1.5F, 1e-4F)
        << "the rig still hears of the world";
}

TEST_F(WorldLightingApplierTest, ARealtimeOnlyWorldLosesItsLightmaps)
{
    engine::Object& world = Room(true);
    // Any index from 0 up would mark the floor and roof as lightmapped; -1 afterwards means none.
    for (engine::Object* part : {&world.Transform.Children()[0]->Owner(), &world.Transform.Children()[1]->Owner()})
        part->GetComponent<engine::MeshRenderer>()->LightmapIndex = 3;
    // With the roof switched off, the count of 2 proves that inactive objects are stripped as
    // well, so they do not show old lightmaps if they are switched on later.
    world.Transform.Children()[1]->Owner().SetActive(false);
    WorldLighting lighting;
    lighting.realtime_only = true;
    WorldLightingApplier::Apply(lighting, &world);
    for (const engine::Transform* part : world.Transform.Children())
        EXPECT_EQ(part->Owner().GetComponent<engine::MeshRenderer>()->LightmapIndex, -1) << part->Owner().Name;
    EXPECT_TRUE(Logged("[WorldLightingApplier] realtime_only=true → stripped lightmaps on 2 renderer(s)."));
}

} // namespace
