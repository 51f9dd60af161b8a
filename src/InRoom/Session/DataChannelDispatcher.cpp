#include "InRoom/Session/DataChannelDispatcher.h"

#include "Core/Log.h"
#include "InRoom/AvatarPool/AvatarPoolSync.h"
#include "InRoom/Events/EmoteSync.h"
#include "InRoom/Events/InteractEventsSync.h"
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

void ToRoomState(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (RoomStateSync* consumer = router.RoomState.Get())
        consumer->OnIncoming(packet);
}

void ToInteractEvents(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (InteractEventsSync* consumer = router.InteractEvents.Get())
        consumer->OnIncoming(packet);
}

void ToAvatarPool(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (AvatarPoolSync* consumer = router.AvatarPool.Get())
        consumer->OnIncoming(packet);
}

void ToTransforms(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (TransformsSync* consumer = router.Transforms.Get())
        consumer->OnIncoming(packet);
}

void ToPeerAvatars(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (PeerAvatarSync* consumer = router.PeerAvatars.Get())
        consumer->OnIncoming(packet);
}

void ToPeerIdentity(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (RoomCast* consumer = router.Cast.Get())
        consumer->OnPeerIdentityFrame(packet);
}

void ToMicSlotMap(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (RoomCast* consumer = router.Cast.Get())
        consumer->OnMicSlotMapFrame(packet);
}

void ToWorldFetch(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (WorldFetchSync* consumer = router.WorldFetch.Get())
        consumer->OnIncoming(packet);
}

void ToEmotes(DataChannelDispatcher& router, engine::ByteView packet)
{
    if (EmoteSync* consumer = router.Emotes.Get())
        consumer->OnIncoming(packet);
}

// Every kind the host sends. The video markers are not decoded, and the consumers of the other kinds routed nowhere
// are not part of this client, so those packets go the way of any packet whose consumer is absent.
constexpr KindRoute Routes[] = {
    {TransformsSync::KindTransform, ToTransforms},
    {RoomStateSync::KindRoomState, ToRoomState},
    {InteractEventsSync::KindInteract, ToInteractEvents},
    {PeerAvatarSync::KindPeerAvatar, ToPeerAvatars},
    {AvatarPoolSync::KindAvatarList, ToAvatarPool},
    {AvatarPoolSync::KindAvatarChunk, ToAvatarPool},
    {AvatarPoolSync::KindAvatarError, ToAvatarPool},
    {AvatarPoolSync::KindAvatarThumbnail, ToAvatarPool},
    {WorldFetchSync::KindWorldChunk, ToWorldFetch},
    {WorldFetchSync::KindWorldError, ToWorldFetch},
    {19, nullptr}, // screen sources
    {EmoteSync::KindEmote, ToEmotes},
    {22, nullptr}, // host's worlds
    {DataChannelDispatcher::KindVideoPtsMarker, nullptr},
    {AvatarPoolSync::KindAvatarUploadAck, ToAvatarPool},
    {DataChannelDispatcher::KindMicSlotMap, ToMicSlotMap},
    {DataChannelDispatcher::KindPeerIdentity, ToPeerIdentity},
    {DataChannelDispatcher::KindHostCursor, nullptr},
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
