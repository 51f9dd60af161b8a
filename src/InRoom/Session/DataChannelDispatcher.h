#pragma once

#include "Core/Bytes.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <cstdint>

namespace quamel {

class EmoteSync;
class HostInputClient;
class AvatarPoolSync;
class HostControlPublisher;
class InteractEventsSync;
class PeerAvatarSync;
class RoomCast;
class QuamelChannel;
class RoomLink;
class RoomStateSync;
class SettingsPublisher;
class TransformsSync;
class WorldFetchSync;

/// Hands every packet that the room session receives to its consumer by the packet's first byte, and gives the
/// senders their send handle. A packet for a consumer that is absent is dropped without a message; a kind that the
/// host never sends is logged as unknown. Nothing a consumer throws gets past the router.
class DataChannelDispatcher : public engine::Component {
public:
    static constexpr std::uint8_t KindVideoPtsMarker = 24;
    static constexpr std::uint8_t KindMicSlotMap = 29;
    static constexpr std::uint8_t KindPeerIdentity = 30;
    static constexpr std::uint8_t KindHostCursor = 31;

    engine::Ref<QuamelChannel> Channel;
    engine::Ref<RoomStateSync> RoomState;
    engine::Ref<InteractEventsSync> InteractEvents;
    engine::Ref<AvatarPoolSync> AvatarPool;
    engine::Ref<WorldFetchSync> WorldFetch;
    engine::Ref<SettingsPublisher> Settings;
    engine::Ref<HostControlPublisher> HostControl;
    engine::Ref<EmoteSync> Emotes;
    engine::Ref<TransformsSync> Transforms;
    engine::Ref<PeerAvatarSync> PeerAvatars;
    engine::Ref<RoomCast> Cast;
    engine::Ref<HostInputClient> HostInput;

    /// Sets the send handle here and on the senders, and listens to the room's packets. Binding again re-sets the
    /// handles and keeps the one subscription. A null handle only clears the router's own.
    void Bind(QuamelChannel* channel, RoomLink* room);

    /// One received packet, head included.
    void OnMessage(engine::ByteView packet);

private:
    void Route(engine::ByteView packet);

    bool _subscribed = false;
};

} // namespace quamel
