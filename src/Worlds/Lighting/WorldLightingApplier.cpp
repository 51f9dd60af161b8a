/*
 * Prepares a world's lighting before the light rig takes over. `Apply` first clears the fog and
 * exposure baseline of the world before, then prunes the new world's lights, applies its lighting
 * record if it has one, and calls the rig last. The result of the pruning travels to the rig as a
 * flag that decides on the ceiling lamps.
 */
#include "Worlds/Lighting/WorldLightingApplier.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Render/Light.h"
#include "Render/RenderSettings.h"
#include "Render/Renderer.h"
#include "Scene/Object.h"
#include "Worlds/Lighting/QuamelLightRig.h"
#include "Worlds/Lighting/WorldLightingState.h"

#include <vector>

namespace quamel {

namespace {

// Other types, such as directional lights, are not held to the range limit.
bool HasReach(const engine::Light& light)
{
    return light.Type == engine::LightType::Point || light.Type == engine::LightType::Spot;
}

/// Takes an oversized light out of the world. Its object goes with it, unless the object carries more than the
/// light (a mesh, children, the world itself): then only the light is switched off, so that no geometry vanishes.
void DropLight(engine::Light& light, const engine::Object& worldRoot)
{
    engine::Object& object = light.Object();
    const bool lightAlone =
        &object != &worldRoot && object.Components().size() == 1 && object.Transform.Children().empty();
    if (lightAlone)
        object.SetActive(false);
    else
        light.SetEnabled(false);
}

// Without fog this leaves the settings alone, as `Apply` has already switched fog off. A colour
// with fewer than three components is passed over and the previous colour stands.
void ApplyFog(const WorldLightingApplier::WorldLighting& lighting)
{
    if (!lighting.fog_enabled)
        return;
    engine::RenderSettings::SetFog(true);
    if (lighting.fog_color.size() >= 3)
        engine::RenderSettings::SetFogColor({lighting.fog_color[0], lighting.fog_color[1], lighting.fog_color[2], 1});
    engine::RenderSettings::SetFogMode(engine::FogMode::ExponentialSquared);
    // A density of 0 would hide the fog it asks for; the previous density stands instead.
    if (lighting.fog_density > 0)
        engine::RenderSettings::SetFogDensity(lighting.fog_density);
}

} // namespace

void WorldLightingApplier::Apply(const std::optional<WorldLighting>& lighting, engine::Object* worldRoot)
{
    QuamelLightRig& rig = QuamelLightRig::EnsureExists();
    engine::RenderSettings::SetFog(false);
    WorldLightingState::SetBaselineEv(0);
    bool hasAuthored = false;
    // Pruning must come before the rig is called: the rig needs the flag, and it records which
    // lights are enabled as they stand after the pruning.
    if (worldRoot)
        hasAuthored = PruneInsaneLights(*worldRoot);
    if (lighting) {
        if (lighting->realtime_only && worldRoot)
            StripBakedLightmaps(*worldRoot);
        ApplyFog(*lighting);
        WorldLightingState::SetBaselineEv(lighting->exposure_baseline);
    }
    rig.OnWorldLoaded(worldRoot, hasAuthored);
    engine::Log::Info("[WorldLightingApplier] applied: fog={} baselineEv={} authoredLights={}",
                      engine::TrueFalse(engine::RenderSettings::Fog()),
                      engine::FixedPoint(WorldLightingState::BaselineEv(), 2), engine::TrueFalse(hasAuthored));
}

bool WorldLightingApplier::PruneInsaneLights(engine::Object& worldRoot)
{
    std::vector<engine::Light*> lights;
    worldRoot.GetComponentsInChildren(lights, true);
    int clamped = 0;
    int dropped = 0;
    int usable = 0;
    for (engine::Light* light : lights) {
        // Clamping comes before the range test, so a point light of intensity 50 and range 100 is
        // counted both as clamped and as dropped. One of intensity 50 and range 10 is clamped to
        // 10 and, if it is active, still counts as usable.
        if (light->Intensity > MaxLightIntensity) {
            light->Intensity = MaxLightIntensity;
            ++clamped;
        }
        if (HasReach(*light) && light->Range > MaxLightRange) {
            DropLight(*light, worldRoot);
            ++dropped;
        } else if (light->IsActiveAndEnabled() && light->Intensity > 0) {
            ++usable;
        }
    }
    if (clamped > 0 || dropped > 0 || usable > 0)
        engine::Log::Info("[WorldLightingApplier] pruned {} insane light(s) (>{} intensity), dropped {} oversized "
                          "point/spot (>{}m range), kept {} usable authored light(s).",
                          clamped, engine::FixedPoint(MaxLightIntensity, 0), dropped,
                          engine::FixedPoint(MaxLightRange, 0), usable);
    return usable > 0;
}

void WorldLightingApplier::StripBakedLightmaps(engine::Object& worldRoot)
{
    std::vector<engine::Renderer*> renderers;
    worldRoot.GetComponentsInChildren(renderers, true);
    // An index of -1 means no lightmap. Inactive renderers are included, so that one switched on
    // later does not bring its baked light back.
    for (engine::Renderer* renderer : renderers) {
        renderer->LightmapIndex = -1;
        renderer->RealtimeLightmapIndex = -1;
    }
    engine::Log::Info("[WorldLightingApplier] realtime_only=true → stripped lightmaps on {} renderer(s).",
                      renderers.size());
}

} // namespace quamel
