#pragma once

#include "Core/Lifetime.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Render/Mesh.h"
#include "Scene/Component.h"
#include "Worlds/Lighting/MoodPresets.h"

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {
class Light;
class Material;
class Object;
class ReflectionProbe;
class Volume;
} // namespace engine

namespace quamel {

/// Owns the lighting of every scene: one directional sun, the procedural sky, flat ambient light, a reflection probe
/// that renders only when the lighting changed, four ceiling fill lamps for indoor worlds that bring no lights of
/// their own, and a base post volume (neutral tonemapping at EV 0) under the room's own exposure volume.
///
/// There is one, made on first use and kept across scene loads. The room's lighting settings arrive through
/// `ApplyMood` (a named mood, or "custom" with the host's own values), each new world through `OnWorldLoaded`.
/// Entering Home forgets a room's mood and goes back to daylight. Whatever it does, menus and the desktop picture
/// are drawn after post-processing and stay as they are.
class QuamelLightRig : public engine::Component {
public:
    using LightingSettings = RoomStateSync::LightingSettings;

    static constexpr const char* RigName = "[QUAMEL_LightRig]";
    static constexpr const char* SunName = "[QUAMEL_RigSun]";
    static constexpr const char* ProbeName = "[QUAMEL_RigReflectionProbe]";
    static constexpr const char* BaseTonemapName = "[QUAMEL_BaseTonemap]";
    static constexpr const char* CeilingFillName = "[QUAMEL_CeilingFill]";
    /// The scene's own directional light, which the rig switches off once it lights the scene itself.
    static constexpr const char* SceneSunName = "InRoom Sun Light";
    /// The `time_of_day` that means: the mood's own.
    static constexpr float UnauthoredTimeOfDay = -1;
    static constexpr float BaseVolumePriority = -100;

    /// The rig of the running process, made (and kept across scene loads) when there is none.
    static QuamelLightRig& EnsureExists();

    /// Lights the scene by the room's settings and remembers them for `ReapplyLast`. A mood that differs from the
    /// last one rebuilds an indoor world's ceiling fill at the new mood's strength.
    void ApplyMood(const LightingSettings& cfg);
    /// The last settings again, or daylight at its own time of day when none were applied yet.
    void ReapplyLast();
    /// Places the probe and the ceiling fill for a new world (none: no world) and records its lights' switches, so
    /// that the authored-light override can put them back. The first world lit without a mood gets daylight.
    void OnWorldLoaded(engine::Object* worldRoot, bool worldHasAuthoredLights);

    bool IsCustomMoodActive() const { return _lastMood == "custom"; }
    engine::Light* Sun() const { return _sun.Get(); }
    engine::ReflectionProbe* Probe() const { return _probe.Get(); }

    /// When 0 or more it replaces the ambient multiplier of every later mood application; negative restores the
    /// computed one. -1 at start.
    static float DebugAmbientMult();
    static void SetDebugAmbientMult(float multiplier);
    /// The ambient multiplier of the last mood application (the custom mode leaves it alone).
    static float LastAppliedAmbientBoost();

    /// Switches post-processing on for every enabled camera that has it off, so that the post volumes reach them;
    /// gives how many were switched.
    static int SwitchOnPostProcessing();

protected:
    void OnCreated() override;
    void OnDestroyed() override;

private:
    void OnSceneLoaded(const std::string& scene);
    void ApplyDefaultDaylight();

    void EnsureSun();
    void EnsureSkybox();
    void EnsureProbe();
    void DisableBakedSceneSun();
    void EnsureBaseTonemapVolume();
    static void EnablePostProcessingOnCameras();

    void ApplyMoodMode(const MoodPresets::Preset& preset, float t, float w, bool shadows);
    void ApplyCustomMode(const LightingSettings& cfg);
    void ApplyAuthoredOverride(bool override);

    bool IsRigOwned(const engine::Object& object) const;
    std::optional<engine::Bounds> TryComputeWorldBounds(const engine::Object& root) const;
    bool DetectIndoor(const engine::Object& root, const engine::Bounds& bounds) const;
    void BuildCeilingFill(const engine::Bounds& bounds);
    void TeardownCeilingFill();
    void ScheduleProbeBake();
    engine::Task<> BakeNextFrame(int request);

    void LogStateLine() const;
    static void LogForwardHitMaterial();

    engine::Ref<engine::Light> _sun;
    std::shared_ptr<engine::Material> _skyMat;
    engine::Ref<engine::ReflectionProbe> _probe;
    engine::Ref<engine::Object> _ceilingFillRoot;
    std::array<engine::Ref<engine::Light>, 4> _ceilingFill;
    engine::Ref<engine::Object> _currentWorldRoot;
    engine::Ref<engine::Volume> _baseVolume;

    std::optional<LightingSettings> _lastCfg;
    MoodPresets::Preset _lastPreset;
    std::string _lastMood;
    float _lastTimeOfDay = -1;
    float _lastWarmth = -999;
    bool _ceilingFillActive = false;
    bool _bakedSceneSunDisabled = false;
    /// Each light of the current world with its switch as the world was loaded.
    std::vector<std::pair<engine::Ref<engine::Light>, bool>> _worldLightOriginalEnabled;
    /// A waiting bake is superseded by a newer request rather than stopped: only the newest one renders.
    int _pendingBake = 0;
    int _bakeSerial = 0;
};

} // namespace quamel
