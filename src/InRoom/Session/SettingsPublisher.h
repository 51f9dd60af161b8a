#pragma once

#include "Auth/TokenStore.h"
#include "Core/Lifetime.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Scene/Component.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quamel {

class QuamelChannel;

/// Asks the host PC to change the room's lighting, microphone and comfort settings; only the room's host may. Nothing
/// changes here: the change comes back with the host's next room state. Refusals are logged and answered false.
class SettingsPublisher : public engine::Component {
public:
    static constexpr std::uint8_t KindClientSettings = 16;
    static constexpr float MinBrightnessEv = -3;
    static constexpr float MaxBrightnessEv = 3;

    engine::Ref<QuamelChannel> Channel;
    engine::Ref<RoomStateSync> RoomState;
    std::shared_ptr<quamel::TokenStore> TokenStore;

    bool IsLocalUserHost() const;

    /// The mood with its own time of day, exposure and warmth reset; every other setting stays. An empty mood is
    /// "daylight".
    bool SetMood(const std::string& mood);
    bool SetBrightnessEv(float ev);
    bool Publish(const RoomStateSync::RoomSettings& settings);

    /// A copy of the room's settings, or the defaults while the room has none.
    RoomStateSync::RoomSettings CloneCurrentSettings() const;
};

} // namespace quamel
