/*
 * Creates the rig's scene objects on demand and turns a room's lighting settings into one complete
 * relighting. Waking makes just the base volume and the scene-load subscription; sun, sky and
 * probe wait for the first `ApplyMood`, which ensures them, resolves mood, time and warmth, hands
 * over to the named or the custom pass, and then compares with the previous application to decide
 * on a probe bake and a new ceiling fill. The `_last...` fields carry that memory between calls,
 * and entering Home resets them.
 */
#include "Worlds/Lighting/QuamelLightRig.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Render/Camera.h"
#include "Render/Light.h"
#include "Render/Material.h"
#include "Render/ReflectionProbe.h"
#include "Render/RenderSettings.h"
#include "Render/Shader.h"
#include "Render/Volume.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Worlds/Lighting/QuamelLightRigState.h"
#include "Worlds/WorldShaders.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace quamel {

namespace {

constexpr const char* HomeScene = "Home";
constexpr const char* CustomMood = "custom";
constexpr const char* DefaultMood = "daylight";
constexpr const char* BaseProfileName = "QuamelBaseTonemapProfile";
constexpr const char* SkyMaterialName = "QuamelRigSky";
constexpr float ProbeSize = 60;
constexpr int ProbeResolution = 128;

/// Equal within a millionth of the larger magnitude, with a floor for values near zero.
bool Approximately(float a, float b)
{
    // The floor, about 9.5e-7, governs while both values stay below roughly 0.95, so it decides
    // most comparisons of times and warmths.
    const float tolerance = std::max(1e-6F * std::max(std::abs(a), std::abs(b)), FLT_EPSILON * 8);
    return std::abs(a - b) < tolerance;
}

/// The rig lights a scene by a mood's own time of day, as Home and a world without room settings want it.
RoomStateSync::LightingSettings DefaultDaylight()
{
    // The negative time fails the `>= 0` test in `ApplyMood`, so the preset's 0.55 is used.
    RoomStateSync::LightingSettings daylight;
    daylight.mood = DefaultMood;
    daylight.time_of_day = QuamelLightRig::UnauthoredTimeOfDay;
    return daylight;
}

// Gives the component of an object already in the world, moved under the rig unless it is the rig
// itself or already below it. Null, when the object or its component is absent, tells the caller
// to create one.
template <class T>
T* AdoptNamed(const char* name, engine::Transform& rig)
{
    engine::Object* found = engine::World::Current().FindObject(name);
    T* component = found ? found->GetComponent<T>() : nullptr;
    if (component && &found->Transform != &rig && !found->Transform.IsChildOf(rig))
        found->Transform.SetParent(&rig, false);
    return component;
}

} // namespace

// Searches by component type and not by `RigName`, so an existing rig is found whatever its object
// is called, and repeated calls share it.
QuamelLightRig& QuamelLightRig::EnsureExists()
{
    engine::World& world = engine::World::Current();
    if (QuamelLightRig* rig = world.FindFirst<QuamelLightRig>())
        return *rig;
    engine::Object& object = world.Create(RigName);
    object.KeepAcrossScenes();
    return object.AddComponent<QuamelLightRig>();
}

float QuamelLightRig::DebugAmbientMult()
{
    return LightRigState::Get().DebugAmbientMult;
}

// Stores the value without relighting anything; the next named mood reads it. Zero counts as an
// override and gives black ambient light.
void QuamelLightRig::SetDebugAmbientMult(float multiplier)
{
    LightRigState::Get().DebugAmbientMult = multiplier;
}

float QuamelLightRig::LastAppliedAmbientBoost()
{
    return LightRigState::Get().LastAppliedAmbientBoost;
}

void QuamelLightRig::OnCreated()
{
    Object().World().OnSceneLoaded.Subscribe(this, [this](const std::string& scene) { OnSceneLoaded(scene); });
    EnsureBaseTonemapVolume();
}

// The subscribed lambda captures `this`, so the subscription has to end with the rig, or a later
// scene load would call into a dead object.
void QuamelLightRig::OnDestroyed()
{
    Object().World().OnSceneLoaded.UnsubscribeAll(this);
}

void QuamelLightRig::EnsureBaseTonemapVolume()
{
    if (_baseVolume)
        return;
    engine::Object& object = Object().World().Create(BaseTonemapName, &Transform());
    auto& volume = object.AddComponent<engine::Volume>();
    volume.Priority = BaseVolumePriority;
    volume.Profile.Name = BaseProfileName;
    volume.Profile.Tonemapping = engine::TonemapMode::Neutral;
    volume.Profile.PostExposure = 0.0F;
    _baseVolume = &volume;
    EnablePostProcessingOnCameras();
    engine::Log::Info("[QuamelLightRig] base post volume created (Neutral tonemap, EV 0, priority -100). "
                      "RoomSettingsApplier's in-room volume (priority 100) overrides it while joined.");
}

// Cameras that already have it on are skipped before the count, so a second run over the same
// cameras gives 0 and `EnablePostProcessingOnCameras` logs nothing.
int QuamelLightRig::SwitchOnPostProcessing()
{
    int switched = 0;
    for (engine::Camera* camera : engine::Camera::All()) {
        if (!camera->IsActiveAndEnabled() || camera->PostProcessing)
            continue;
        camera->PostProcessing = true;
        ++switched;
    }
    return switched;
}

void QuamelLightRig::EnablePostProcessingOnCameras()
{
    if (const int switched = SwitchOnPostProcessing(); switched > 0)
        engine::Log::Info(
            "[QuamelLightRig] enabled post-processing on {} camera(s) so the base tonemap volume applies.", switched);
}

// Keeps the sun it has, else adopts one by name, else creates one. An adopted light keeps its type
// and render mode as found; the set-up below is for a new one. Intensity and shadows are
// overwritten by whichever pass follows in `ApplyMood`.
void QuamelLightRig::EnsureSun()
{
    if (_sun)
        return;
    if (auto* adopted = AdoptNamed<engine::Light>(SunName, Transform())) {
        _sun = adopted;
        return;
    }
    engine::Object& object = Object().World().Create(SunName, &Transform());
    auto& sun = object.AddComponent<engine::Light>();
    sun.Type = engine::LightType::Directional;
    sun.Shadows = engine::LightShadows::None;
    sun.Intensity = 1;
    sun.Color = glm::vec4(1);
    sun.RenderMode = engine::LightRenderMode::Important;
    _sun = &sun;
}

// Being made once is not enough: when something else has become the scene's skybox, a new material
// is built and installed. Without the shader `_skyMat` stays as it was, null at first; the passes
// then skip their sky writes, and the next mood application tries again.
void QuamelLightRig::EnsureSkybox()
{
    if (_skyMat && engine::RenderSettings::Skybox() == _skyMat)
        return;
    WorldShaders::Register();
    auto shader = engine::Shader::Find(WorldShaders::ProceduralSky);
    if (!shader) {
        engine::Log::Warning("[QuamelLightRig] QUAMEL/ProceduralSky shader missing; falling back to flat ambient — "
                             "make sure QuamelProceduralSky.shader is included in the build's preloaded shaders.");
        return;
    }
    _skyMat = std::make_shared<engine::Material>(std::move(shader), SkyMaterialName);
    // Starting values. A named mood rewrites the colours, sun direction and exposure, whereas sun
    // size, glow and horizon tightness are left alone by both passes, so this is the place to tune
    // them.
    _skyMat->SetColor("_TopColor", {0.32F, 0.46F, 0.70F, 1});
    _skyMat->SetColor("_HorizonColor", {0.78F, 0.82F, 0.88F, 1});
    _skyMat->SetColor("_BottomColor", {0.18F, 0.16F, 0.14F, 1});
    _skyMat->SetColor("_SunColor", {1, 0.95F, 0.85F, 1});
    _skyMat->SetVector("_SunDirection", {0, 1, 0, 0});
    _skyMat->SetFloat("_SunSize", 0.04F);
    _skyMat->SetFloat("_SunGlow", 16);
    _skyMat->SetFloat("_Exposure", 1);
    _skyMat->SetFloat("_HorizonTightness", 1.6F);
    engine::RenderSettings::SetSkybox(_skyMat);
    engine::RenderSettings::SetAmbientMode(engine::AmbientMode::Skybox);
    engine::RenderSettings::SetAmbientIntensity(1);
}

// Same order as for the sun: keep, adopt, create. An adopted probe keeps its own resolution, size
// and culling mask.
void QuamelLightRig::EnsureProbe()
{
    if (_probe)
        return;
    if (auto* adopted = AdoptNamed<engine::ReflectionProbe>(ProbeName, Transform())) {
        _probe = adopted;
        return;
    }
    engine::Object& object = Object().World().Create(ProbeName, &Transform());
    auto& probe = object.AddComponent<engine::ReflectionProbe>();
    probe.Resolution = ProbeResolution;
    probe.Hdr = true;
    probe.Intensity = 1;
    probe.Size = glm::vec3(ProbeSize);
    probe.CullingMask = engine::Layers::Everything;
    probe.ClearToSkybox = true;
    probe.BackgroundColor = {0, 0, 0, 1};
    _probe = &probe;
    engine::RenderSettings::SetDefaultReflectionMode(engine::DefaultReflectionMode::Custom);
}

void QuamelLightRig::DisableBakedSceneSun()
{
    if (_bakedSceneSunDisabled)
        return;
    // Set before the search, so a scene without such a light is searched once and not at every
    // mood change. `OnSceneLoaded` clears it for the next scene.
    _bakedSceneSunDisabled = true;
    engine::Object* baked = Object().World().FindObject(SceneSunName);
    auto* light = baked ? baked->GetComponent<engine::Light>() : nullptr;
    if (!light || !light->Enabled())
        return;
    light->SetEnabled(false);
    engine::Log::Info("[QuamelLightRig] disabled baked 'InRoom Sun Light' — the rig sun owns directional lighting now "
                      "(the baked light remains the pre-room.state fallback only). Expect dumpstate directionals=1.");
}

// The ensure steps come first because the passes write through `_sun` and `_skyMat` and skip
// whichever is null.
void QuamelLightRig::ApplyMood(const LightingSettings& cfg)
{
    _lastCfg = cfg;
    EnsureSun();
    EnsureSkybox();
    EnsureProbe();
    DisableBakedSceneSun();

    // Lowered here too, so that "Custom" selects the custom pass and a change of case alone does
    // not count as a new mood.
    const std::string mood = cfg.mood.empty() ? std::string(DefaultMood) : engine::ToLowerAscii(cfg.mood);
    const MoodPresets::Preset preset = MoodPresets::Get(mood);
    _lastPreset = preset;
    const bool custom = mood == CustomMood;
    // Zero is an authored time, midnight; any negative value means the preset's. Sunset with -1
    // gives 0.8, with 1.7 it clamps to 1. Custom takes the neutral 0.55 and no warmth, since its
    // pass uses neither.
    const float t =
        custom ? preset.TimeOfDay : std::clamp(cfg.time_of_day >= 0 ? cfg.time_of_day : preset.TimeOfDay, 0.0F, 1.0F);
    // The preset and the room add up before clamping: sunset's 0.6 with a room warmth of 0.7 gives
    // 1, not 1.3.
    const float w = custom ? 0.0F : std::clamp(preset.Warmth + cfg.warmth, -1.0F, 1.0F);

    if (custom)
        ApplyCustomMode(cfg);
    else
        ApplyMoodMode(preset, t, w, cfg.shadows);

    // Must be worked out before the records below are overwritten, or nothing would ever seem to
    // change.
    const bool unchanged = Approximately(t, _lastTimeOfDay) && Approximately(w, _lastWarmth) && mood == _lastMood;
    const bool moodChanged = mood != _lastMood;
    _lastTimeOfDay = t;
    _lastWarmth = w;
    _lastMood = mood;

    if (!unchanged)
        ScheduleProbeBake();
    // A change of time or warmth alone leaves the lamps standing. When no bounds can be computed
    // the old fill stays.
    if (moodChanged && _ceilingFillActive && _currentWorldRoot)
        if (const auto bounds = TryComputeWorldBounds(*_currentWorldRoot))
            BuildCeilingFill(*bounds);
    // Runs on every application, even one found unchanged, because the override flag takes no part
    // in that comparison.
    ApplyAuthoredOverride(cfg.override_authored);
}

void QuamelLightRig::ReapplyLast()
{
    // A copy: applying replaces the record it would otherwise be reading from.
    const LightingSettings last = _lastCfg.value_or(DefaultDaylight());
    ApplyMood(last);
}

void QuamelLightRig::ApplyDefaultDaylight()
{
    ApplyMood(DefaultDaylight());
}

void QuamelLightRig::OnSceneLoaded(const std::string& scene)
{
    // Has to be cleared before the call below, which would otherwise return at once and leave the
    // new scene's sun lit.
    _bakedSceneSunDisabled = false;
    EnablePostProcessingOnCameras();
    // Once the rig has lit a scene its sun stays lit across loads, so a new scene's own sun would be a second one.
    if (_sun)
        DisableBakedSceneSun();
    // An empty mood means that none has been applied yet, so Home then keeps the light it came
    // with.
    if (scene != HomeScene || _lastMood.empty())
        return;
    engine::Log::Info("[QuamelLightRig] Home loaded — resetting sticky room mood '{}' to daylight.", _lastMood);
    // Cleared after the log line that prints it. The values -1 and -999 lie outside the ranges
    // 0..1 and -1..1 that `ApplyMood` clamps to, so the daylight that follows counts as changed
    // and gets a probe bake even when daylight was already the mood.
    _lastMood.clear();
    _lastCfg.reset();
    _lastTimeOfDay = -1;
    _lastWarmth = -999;
    ApplyDefaultDaylight();
}

} // namespace quamel
