#pragma once

#include "Core/Bytes.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/QuamelChannel.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "support/EngineFixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace session_testing {

/// A room session with a scripted connection: it keeps what is sent while its reliable channel is open, and drops
/// it otherwise, as the real one does.
class FakeRoom : public quamel::RoomLink {
public:
    bool PeerConnected = true;
    bool ChannelOpen = true;
    std::vector<engine::Bytes> Sent;

    void PublishData(engine::ByteView packet, bool /*reliable*/) override
    {
        if (ChannelOpen)
            Sent.emplace_back(packet.begin(), packet.end());
    }
    void PublishDataTo(engine::ByteView packet, const std::string& /*destination*/) override
    {
        PublishData(packet, true);
    }
    bool Connected() const override { return PeerConnected; }
    bool ReliableOpen() const override { return ChannelOpen; }

    void OpenChannel()
    {
        ChannelOpen = true;
        OnReliableOpen.Raise();
    }
    void Receive(const engine::Bytes& packet) { OnDataReceived.Raise(packet, "host"); }
};

/// A room with its send handle, on an object where a test adds the packet components it needs.
class SessionFixture : public testing_support::EngineFixture {
protected:
    engine::Object& Session = World().Create("Session");
    FakeRoom& Room = Session.AddComponent<FakeRoom>();
    quamel::QuamelChannel Channel{&Room};

    /// The payload of the packet sent at `index`, as text.
    std::string SentPayload(std::size_t index) const
    {
        const auto frame = quamel::PacketFrame::Read(Room.Sent.at(index));
        return frame ? std::string(engine::AsText(frame->Payload)) : "<not a packet>";
    }
    std::uint8_t SentKind(std::size_t index) const { return Room.Sent.at(index).at(0); }
};

inline engine::Bytes Packet(std::uint8_t kind, std::string_view payload)
{
    return quamel::PacketFrame::Write(kind, payload);
}

} // namespace session_testing
