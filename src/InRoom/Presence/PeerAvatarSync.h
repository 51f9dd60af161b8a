#pragma once

#include "Core/Bytes.h"
#include "Core/Json.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <cstdint>
#include <optional>
#include <string>

namespace quamel {

class QuamelChannel;

/// Tells the host which avatar the local user wears, so that the room state names it and everyone loads it. An
/// announcement waits until the reliable channel is really open (a packet sent before then would be dropped without
/// a word) and counts as done only once it has been handed to that channel; until then it is tried again, every
/// `RetrySeconds` while the channel is closed and `FailureRetrySeconds` after a send that failed. A newer
/// announcement replaces one that waits. Each is sent once: a new room state does not repeat it.
class PeerAvatarSync : public engine::Component {
public:
    static constexpr std::uint8_t KindPeerAvatar = 4;
    static constexpr float RetrySeconds = 0.25F;
    static constexpr float FailureRetrySeconds = 1;

    struct AnnounceMsg {
        std::string peer_id;
        /// The avatar reference; the local avatar sends its pool key.
        std::string url;
        ENGINE_RECORD(AnnounceMsg, peer_id, url)
    };

    engine::Ref<QuamelChannel> Channel;

    /// Replaces any waiting announcement and tries it at once.
    void Announce(const std::string& myPeerId, const std::string& url);
    /// The announcement that has not gone out yet; none when there is nothing to send.
    const std::optional<AnnounceMsg>& Pending() const { return _pending; }

    /// A whole kind-4 packet from the router. The host never sends one that the headset acts on, so it is only
    /// checked.
    void OnIncoming(engine::ByteView packet);

protected:
    void OnUpdate() override;

private:
    void TrySend();

    std::optional<AnnounceMsg> _pending;
    float _retryIn = 0;
};

} // namespace quamel
