/*
 * Turns each room state that carries settings into changes on the scene: lighting and exposure
 * first, then the mute flag on the voices, then the turning speed. Subscribing is tried on enable
 * and again on start, and a flag keeps it to one subscription at a time. The targets are looked up
 * when first needed and tried again with the next state if they were not there, so a voice or
 * locomotion object that appears late still gets its settings.
 */
#include "InRoom/Environment/RoomSettingsApplier.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Home/Rig/Locomotion.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "Render/Light.h"
#include "Render/Volume.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Worlds/Lighting/MoodPresets.h"
#include "Worlds/Lighting/QuamelLightRig.h"
#include "Worlds/Lighting/WorldLightingState.h"

#include <algorithm>
#include <cmath>

namespace quamel {

namespace {

constexpr const char* ProfileName = "QuamelLightingProfile";

// The match ignores ASCII case, so "Custom" and "CUSTOM" count as well.
bool IsCustom(const std::string& mood)
{
    return engine::ToLowerAscii(mood) == "custom";
}

} // namespace

void RoomSettingsApplier::OnEnabled()
{
    TrySubscribe();
}

// Makes up for an enable at which the room state could not be found yet; if that one succeeded,
// this does nothing.
void RoomSettingsApplier::OnStart()
{
    TrySubscribe();
}

void RoomSettingsApplier::OnDisabled()
{
    // Unsubscribes from the object that was subscribed to, not from `Sync`, which is public and
    // may have been pointed elsewhere since. If that object is gone, there is nothing to undo.
    if (RoomStateSync* sync = _subscribedTo.Get())
        sync->OnStateChanged.Unsubscribe(_subscription);
    _subscribedTo = nullptr;
    _subscribed = false;
}

void RoomSettingsApplier::TrySubscribe()
{
    // Without this guard, enable followed by start would register two handlers, and every state
    // would be applied twice.
    if (_subscribed)
        return;
    if (!Sync)
        Sync = Object().World().FindFirst<RoomStateSync>();
    RoomStateSync* sync = Sync.Get();
    if (!sync)
        return;
    _subscription = sync->OnStateChanged.Subscribe(
        this, [this](const RoomStateSync::RoomState& state) { HandleStateChanged(state); });
    _subscribedTo = sync;
    _subscribed = true;
    engine::Log::Info("[RoomSettingsApplier] subscribed to OnStateChanged.");
}

void RoomSettingsApplier::HandleStateChanged(const RoomStateSync::RoomState& state)
{
    if (!state.settings)
        return;
    _last = *state.settings;
    const auto& lighting = state.settings->lighting;
    engine::Log::Info("[RoomSettingsApplier] applying settings: dir={} amb={}",
                      engine::FixedPoint(lighting.directional_intensity, 2),
                      engine::FixedPoint(lighting.ambient_intensity, 2));
    ApplyLighting(lighting);
    ApplyMic(state.settings->mic);
    ApplyComfort(state.settings->comfort);
}

void RoomSettingsApplier::ApplyComfort(const RoomStateSync::ComfortSettings& comfort)
{
    if (!Locomotion)
        Locomotion = Object().World().FindFirst<quamel::Locomotion>();
    quamel::Locomotion* locomotion = Locomotion.Get();
    if (!locomotion)
        return;
    // A speed of 0 becomes 30 and one of 500 becomes 360.
    locomotion->SmoothTurnDegPerSec =
        std::clamp(comfort.smooth_turn_deg_per_sec, MinSmoothTurnDegPerSec, MaxSmoothTurnDegPerSec);
}

void RoomSettingsApplier::ApplyMic(const RoomStateSync::MicSettings& mic)
{
    if (!Voice)
        Voice = Object().World().FindFirst<SpatialVoice>();
    if (SpatialVoice* voice = Voice.Get())
        voice->SetAllRemotesMuted(mic.all_peers_muted);
}

// A preset mood adds its own bias to the room's `brightness_ev`; "custom" ignores `brightness_ev`
// and works from the two intensities. With both at 2 the weighted sum is 0.6 * 2 + 0.4 * 2 = 2,
// which is +1 EV.
float RoomSettingsApplier::RoomExposureEv(const RoomStateSync::LightingSettings& lighting)
{
    if (!IsCustom(lighting.mood))
        return MoodPresets::Get(lighting.mood).BrightnessBiasEv + lighting.brightness_ev;
    constexpr float Darkest = 0.05F;
    const float x =
        0.6F * std::max(0.0F, lighting.directional_intensity) + 0.4F * std::max(0.0F, lighting.ambient_intensity);
    // The cut-off keeps log2 away from zero, where it runs to minus infinity. Both intensities at
    // 0 give 0 EV, while 0.25 each gives log2(0.25) = -2 EV.
    return x < Darkest ? 0.0F : std::log2(x);
}

void RoomSettingsApplier::ApplyLighting(const RoomStateSync::LightingSettings& lighting)
{
    EnsureExposureVolume();
    QuamelLightRig::EnsureExists().ApplyMood(lighting);
    if (engine::Volume* volume = _exposureVolume.Get()) {
        const float ev = RoomExposureEv(lighting) + WorldLightingState::BaselineEv();
        // The limits hold for the sum, not for its parts: a room asking for 3 EV in a world with a
        // baseline of 4 ends at 5, not 7.
        volume->Profile.PostExposure = std::clamp(ev, MinExposureEv, MaxExposureEv);
    }
    LogSceneLightsOnce(lighting);
}

void RoomSettingsApplier::LogSceneLightsOnce(const RoomStateSync::LightingSettings& lighting)
{
    if (_loggedLightCount)
        return;
    // Set before counting, so the log shows the lights as they were when lighting was first
    // applied, and later states add no lines.
    _loggedLightCount = true;
    int total = 0;
    int directional = 0;
    for (const engine::Light* light : engine::Light::Active()) {
        if (!light->IsActiveAndEnabled())
            continue;
        ++total;
        directional += light->Type == engine::LightType::Directional;
    }
    engine::Log::Info("[RoomSettingsApplier] lights in scene: total={} directional={}; rig owns scene lighting "
                      "(mood={} brightness_ev={} time_of_day={}).",
                      total, directional, lighting.mood, engine::FixedPoint(lighting.brightness_ev, 2),
                      engine::FixedPoint(lighting.time_of_day, 2));
}

void RoomSettingsApplier::EnsureExposureVolume()
{
    if (_exposureVolume)
        return;
    // At the scene's root, so that it ends with the room.
    auto& volume = Object().World().Create(ExposureVolumeName).AddComponent<engine::Volume>();
    volume.Priority = ExposureVolumePriority;
    volume.Profile.Name = ProfileName;
    // A neutral start value; `ApplyLighting` writes the real exposure right after this method
    // returns.
    volume.Profile.PostExposure = 0.0F;
    volume.Profile.BloomThreshold = BloomThreshold;
    volume.Profile.BloomIntensity = BloomIntensity;
    volume.Profile.BloomScatter = BloomScatter;
    volume.Profile.Tonemapping = engine::TonemapMode::Neutral;
    _exposureVolume = &volume;
    engine::Log::Info("[RoomSettingsApplier] exposure volume profile created with ColorAdjustments + Bloom "
                      "(threshold={} intensity={}) + Neutral tonemapping (priority 100).",
                      engine::FixedPoint(BloomThreshold, 1), engine::FixedPoint(BloomIntensity, 2));
    // The call among the arguments does real work: it switches post-processing on for the cameras
    // and returns their number. Dropping this log line would drop that step too. It runs only when
    // the volume is created, not with each state.
    engine::Log::Info("[RoomSettingsApplier] exposure volume created; enabled PP on {} camera(s).",
                      QuamelLightRig::SwitchOnPostProcessing());
}

} // namespace quamel
