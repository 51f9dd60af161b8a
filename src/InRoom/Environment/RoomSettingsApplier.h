#pragma once

#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Scene/Component.h"

#include <optional>

namespace engine {
class Volume;
}

namespace quamel {

class Locomotion;
class SpatialVoice;

/// Applies the settings of every room state the host sends: the lighting through the light rig, the room's
/// exposure and bloom through a volume of its own that overrides the rig's base volume while the room lasts, and
/// the host's mute-all on the room's voices and the room's smooth-turn speed on the rig. The
/// exposure is the mood's bias plus the room's `brightness_ev` (for "custom", the log2 of the host's weighted sun and
/// ambient), plus the loaded world's baseline, within -10..5 EV. Every state is applied, changed or not; one without
/// settings is skipped. It sits on the room session's object, which sets `Sync`; without it, it finds the scene's.
class RoomSettingsApplier : public engine::Component {
public:
    static constexpr const char* ExposureVolumeName = "[QUAMEL_LightingExposure]";
    static constexpr float ExposureVolumePriority = 100;
    static constexpr float BloomThreshold = 1.2F;
    static constexpr float BloomIntensity = 0.12F;
    static constexpr float BloomScatter = 0.55F;
    static constexpr float MinExposureEv = -10;
    static constexpr float MaxExposureEv = 5;

    engine::Ref<RoomStateSync> Sync;
    /// The room's voices, which take the host's mute-all; found by type when unset.
    engine::Ref<quamel::SpatialVoice> Voice;
    /// The rig that takes the room's turning speed; found by type when unset.
    engine::Ref<quamel::Locomotion> Locomotion;

    void HandleStateChanged(const RoomStateSync::RoomState& state);
    void ApplyLighting(const RoomStateSync::LightingSettings& lighting);
    /// Every state overwrites a local toggle of the same flag.
    void ApplyMic(const RoomStateSync::MicSettings& mic);
    /// The smooth-turn speed, held to 30..360 degrees a second whatever the host sends.
    void ApplyComfort(const RoomStateSync::ComfortSettings& comfort);
    static constexpr float MinSmoothTurnDegPerSec = 30;
    static constexpr float MaxSmoothTurnDegPerSec = 360;
    void EnsureExposureVolume();
    /// Subscribes to `Sync` (or the scene's room state) once; a later enable or start tries again.
    void TrySubscribe();

    /// The post exposure that the room's lighting asks for, before the world's baseline.
    static float RoomExposureEv(const RoomStateSync::LightingSettings& lighting);
    /// The settings last applied; none before the first room state with settings.
    const std::optional<RoomStateSync::RoomSettings>& Last() const { return _last; }

protected:
    void OnEnabled() override;
    void OnStart() override;
    void OnDisabled() override;

private:
    void LogSceneLightsOnce(const RoomStateSync::LightingSettings& lighting);

    std::optional<RoomStateSync::RoomSettings> _last;
    bool _subscribed = false;
    engine::SubscriptionId _subscription = 0;
    engine::Ref<RoomStateSync> _subscribedTo;
    engine::Ref<engine::Volume> _exposureVolume;
    bool _loggedLightCount = false;
};

} // namespace quamel
