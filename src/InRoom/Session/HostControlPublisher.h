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

/// Asks the host PC to switch the room's world or its captured screen source; only the room's host may. The switch
/// comes back with the host's next room state. Refusals are logged.
class HostControlPublisher : public engine::Component {
public:
    static constexpr std::uint8_t KindClientHostControl = 17;

    engine::Ref<QuamelChannel> Channel;
    engine::Ref<RoomStateSync> RoomState;
    std::shared_ptr<quamel::TokenStore> TokenStore;

    bool IsLocalUserHost() const;

    void SetWorld(const std::string& worldId);
    /// The source as kind, ":" and id, the form of the room state's `capture_source`.
    void SetSource(const std::string& value);
    /// Sends `{"type":…,"value":…}`.
    void Send(const std::string& type, const std::string& value);
};

} // namespace quamel
