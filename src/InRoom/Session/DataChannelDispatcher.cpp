#include "InRoom/Session/DataChannelDispatcher.h"

#include "Core/Log.h"
#include "InRoom/AvatarPool/AvatarPoolSync.h"
#include "InRoom/Events/EmoteSync.h"
#include "InRoom/Events/InteractEventsSync.h"
#include "InRoom/HostLink/HostInputClient.h"
#include "InRoom/Presence/PeerAvatarSync.h"
#include "InRoom/Presence/RoomCast.h"
#include "InRoom/Presence/TransformsSync.h"
#include "InRoom/Session/HostControlPublisher.h"
#include "InRoom/Session/QuamelChannel.h"
#include "InRoom/Session/RoomStateSync.h"
#include "InRoom/Session/SettingsPublisher.h"
#include "InRoom/Session/WorldFetchSync.h"

#include <algorithm>
#include <exception>
#include <string>

namespace quamel {

namespace {

using Deliver = void (*)(DataChannelDispatcher&, engine::ByteView);

struct KindRoute {
    std::uint8_t Kind;
    /// None: the packet is dropped without a message.
    Deliver To;
};

/// Hands the packet to the consumer that the router's member names, when there is one.
template <auto Member>
void ToConsumer(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (auto* consumer = (router.*Member).Get())
        consumer->OnIncoming(packet);
}

void ToPeerIdentity(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (RoomCast* consumer = router.Cast.Get())
        consumer->OnPeerIdentityFrame(packet);
}

void ToHostCursor(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (HostInputClient* consumer = router.HostInput.Get())
        consumer->OnHostCursorFrame(packet);
}

void ToMicSlotMap(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (RoomCast* consumer = router.Cast.Get())
        consumer->OnMicSlotMapFrame(packet);
}

// Every kind the host sends. The video markers are not decoded, and the consumers of the other kinds routed nowhere
// are not part of this client, so those packets go the way of any packet whose consumer is absent.
constexpr KindRoute Routes[] = {
    {TransformsSync::KindTransform, ToConsumer<&DataChannelDispatcher::Transforms>},
    {RoomStateSync::KindRoomState, ToConsumer<&DataChannelDispatcher::RoomState>},
    {InteractEventsSync::KindInteract, ToConsumer<&DataChannelDispatcher::InteractEvents>},
    {PeerAvatarSync::KindPeerAvatar, ToConsumer<&DataChannelDispatcher::PeerAvatars>},
    {AvatarPoolSync::KindAvatarList, ToConsumer<&DataChannelDispatcher::AvatarPool>},
    {AvatarPoolSync::KindAvatarChunk, ToConsumer<&DataChannelDispatcher::AvatarPool>},
    {AvatarPoolSync::KindAvatarError, ToConsumer<&DataChannelDispatcher::AvatarPool>},
    {AvatarPoolSync::KindAvatarThumbnail, ToConsumer<&DataChannelDispatcher::AvatarPool>},
    {WorldFetchSync::KindWorldChunk, ToConsumer<&DataChannelDispatcher::WorldFetch>},
    {WorldFetchSync::KindWorldError, ToConsumer<&DataChannelDispatcher::WorldFetch>},
    {19, nullptr}, // screen sources
    {EmoteSync::KindEmote, ToConsumer<&DataChannelDispatcher::Emotes>},
    {22, nullptr}, // host's worlds
    {DataChannelDispatcher::KindVideoPtsMarker, nullptr},
    {AvatarPoolSync::KindAvatarUploadAck, ToConsumer<&DataChannelDispatcher::AvatarPool>},
    {DataChannelDispatcher::KindMicSlotMap, ToMicSlotMap},
    {DataChannelDispatcher::KindPeerIdentity, ToPeerIdentity},
    {DataChannelDispatcher::KindHostCursor, ToHostCursor},
};

const KindRoute* FindRoute(std::uint8_t kind)
{
    const auto* found = std::ranges::find(Routes, kind, &KindRoute::Kind);
    return found == std::end(Routes) ? nullptr : found;
}

} // namespace

void DataChannelDispatcher::Bind(QuamelChannel* channel, RoomLink* room)
{
    Channel = channel;
    if (!channel)
        return;
    if (room && !_subscribed) {
        room->OnDataReceived.Subscribe(this,
                                       [this](engine::ByteView packet, const std::string&) { OnMessage(packet); });
        _subscribed = true;
    }
    if (InteractEventsSync* sender = InteractEvents.Get())
        sender->Channel = channel;
    if (AvatarPoolSync* sender = AvatarPool.Get())
        sender->Channel = channel;
    if (TransformsSync* sender = Transforms.Get())
        sender->Channel = channel;
    if (PeerAvatarSync* sender = PeerAvatars.Get())
        sender->Channel = channel;
    if (WorldFetchSync* sender = WorldFetch.Get())
        sender->Channel = channel;
    if (SettingsPublisher* sender = Settings.Get())
        sender->Channel = channel;
    if (HostControlPublisher* sender = HostControl.Get())
        sender->Channel = channel;
    if (EmoteSync* sender = Emotes.Get())
        sender->Channel = channel;
    if (HostInputClient* sender = HostInput.Get())
        sender->Channel = channel;
}

void DataChannelDispatcher::OnMessage(engine::ByteView packet)
{
    try {
        Route(packet);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        engine::Log::Error(
            "[DC] OnMessage swallowed {}: {}\nstack: {}", engine::ExceptionTypeName(error),
            engine::ExceptionMessage(error),
            fmt::format("DataChannelDispatcher.OnMessage kind 0x{:02X}", packet.empty() ? 0 : packet[0]));
    }
}

void DataChannelDispatcher::Route(engine::ByteView packet)
{
    if (packet.empty())
        return;
    const KindRoute* route = FindRoute(packet[0]);
    if (!route) {
        engine::Log::Warning("[DC] unknown packet kind 0x{:02X} len={}", packet[0], packet.size());
        return;
    }
    if (route->To)
        route->To(*this, packet);
}

} // namespace quamel
