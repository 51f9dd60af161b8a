#pragma once

#include "Core/Bytes.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <string>
#include <string_view>

namespace quamel {

/// The room session as its send handle and its packet router see it; the room session implements it. Every packet
/// the headset sends goes through `PublishData`, which drops a packet that its channel cannot take at once: there is
/// no queue and no retry.
class RoomLink : public engine::Component {
public:
    /// Every message of either data channel, with the identity of the peer it came from (always "host").
    engine::Event<engine::ByteView, const std::string&> OnDataReceived;
    /// Raised each time the reliable channel opens, so that a sender that had to wait for it can go on.
    engine::Event<> OnReliableOpen;

    /// Sends a whole, framed packet: reliably on the ordered channel, otherwise on the lossy one.
    virtual void PublishData(engine::ByteView packet, bool reliable) = 0;
    /// Sends reliably to the host, whatever the destination: the host is the only peer.
    virtual void PublishDataTo(engine::ByteView packet, const std::string& destinationIdentity) = 0;
    /// The peer connection is in its connected state.
    virtual bool Connected() const = 0;
    /// The reliable data channel is open.
    virtual bool ReliableOpen() const = 0;
};

/// The send handle that every in-room packet component holds instead of the data channels. One exists per room
/// session and keeps working after it: its sends are then dropped and it no longer reports open.
class QuamelChannel : public engine::Lifetime {
public:
    explicit QuamelChannel(RoomLink* room);

    /// Raised when the room's reliable channel opens.
    engine::Event<> OnReliableOpen;

    /// Hands the packet to the session; an empty packet (one a writer refused) is not sent.
    void Send(engine::ByteView packet, bool reliable) const;
    void SendTo(engine::ByteView packet, const std::string& destinationIdentity) const;

    /// The session's peer connection is connected. The data channel may still be opening, and a packet sent then is
    /// dropped; a sender that must not lose its packet waits for `IsReliableOpen`.
    bool IsOpen() const;
    bool IsReliableOpen() const;

    /// The packet that tells the host who the local user is: `peer_id` and `display_name` as a JSON object.
    static engine::Bytes IdentityPacket(std::string_view peerId, std::string_view displayName);

private:
    engine::Ref<RoomLink> _room;
};

} // namespace quamel
