/*
 * Passes packets and open-state questions from a send handle to the room behind it, and relays the
 * room's reliable-open event to the handle's own listeners. The room is looked up afresh on each
 * call, so once it is gone sends do nothing and both open checks answer false.
 */
#include "InRoom/Session/QuamelChannel.h"

#include "Core/Json.h"
#include "InRoom/Session/DataChannelDispatcher.h"
#include "InRoom/Session/Frames.h"

namespace quamel {

namespace {

struct IdentityMsg {
    std::string peer_id;
    std::string display_name;
    ENGINE_RECORD(IdentityMsg, peer_id, display_name)
};

} // namespace

QuamelChannel::QuamelChannel(RoomLink* room)
    : _room(room)
{
    // A handle built without a room is valid: it sends nothing and reports closed. The
    // subscription is owned by the handle, so the relay ends with it.
    if (room)
        room->OnReliableOpen.Subscribe(this, [this] { OnReliableOpen.Raise(); });
}

void QuamelChannel::Send(engine::ByteView packet, bool reliable) const
{
    if (RoomLink* room = _room.Get(); room && !packet.empty())
        room->PublishData(packet, reliable);
}

void QuamelChannel::SendTo(engine::ByteView packet, const std::string& destinationIdentity) const
{
    if (RoomLink* room = _room.Get(); room && !packet.empty())
        room->PublishDataTo(packet, destinationIdentity);
}

bool QuamelChannel::IsOpen() const
{
    const RoomLink* room = _room.Get();
    return room && room->Connected();
}

bool QuamelChannel::IsReliableOpen() const
{
    const RoomLink* room = _room.Get();
    return room && room->ReliableOpen();
}

engine::Bytes QuamelChannel::IdentityPacket(std::string_view peerId, std::string_view displayName)
{
    // The JSON writer escapes control characters as well, so a name with a line break in it still reads.
    const std::string payload = engine::json::Write(IdentityMsg{std::string(peerId), std::string(displayName)});
    return PacketFrame::Write(DataChannelDispatcher::KindPeerIdentity, payload);
}

} // namespace quamel
