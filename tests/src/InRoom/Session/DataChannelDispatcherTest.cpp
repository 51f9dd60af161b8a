/*
 * Feeds hand-made packets to the router for data-channel messages and checks which consumer gets
 * them, what is logged and what a throwing listener does to later packets. Router and consumers
 * sit on one session object but stay unconnected until a test sets the router's pointers, so both
 * the wired and the unwired state can be tried. World errors are collected as "id:reason" strings.
 * The last two tests turn to the sending side: the channel handle and the identity packet.
 */
#include "InRoom/Session/DataChannelDispatcher.h"

#include "InRoom/Session/HostControlPublisher.h"
#include "InRoom/Session/RoomStateSync.h"
#include "InRoom/Session/SettingsPublisher.h"
#include "InRoom/Session/WorldFetchSync.h"
#include "SessionFixture.h"

#include <set>
#include <stdexcept>
#include <string>

using namespace quamel;
using session_testing::Packet;

namespace {

class DataChannelDispatcherTest : public session_testing::SessionFixture {
protected:
    DataChannelDispatcher& Router = Session.AddComponent<DataChannelDispatcher>();
    RoomStateSync& RoomState = Session.AddComponent<RoomStateSync>();
    WorldFetchSync& WorldFetch = Session.AddComponent<WorldFetchSync>();
    std::vector<std::string> WorldErrors;

    void SetUp() override
    {
        WorldFetch.OnWorldError.Subscribe(
            [this](const std::string& id, const std::string& reason) { WorldErrors.push_back(id + ":" + reason); });
    }
    void WireConsumers()
    {
        // Only these two are wired; a test that needs the settings or host control publisher adds
        // it and sets its pointer itself.
        Router.RoomState = &RoomState;
        Router.WorldFetch = &WorldFetch;
    }
};

TEST_F(DataChannelDispatcherTest, KindsTheHostNeverSendsAreLoggedAndTheRestDroppedQuietlyWithoutConsumers)
{
    // These 14 kinds and the 224 from 32 to 255 make 238 that must be logged; the other 18 must
    // stay silent.
    std::set<int> unknown = {0, 6, 9, 11, 14, 15, 16, 17, 18, 21, 23, 25, 26, 28};
    for (int kind = 32; kind < 256; ++kind)
        unknown.insert(kind);

    for (int kind = 0; kind < 256; ++kind) {
        SCOPED_TRACE(kind);
        // The log grows through the whole loop, so the difference between two counts is what tells
        // whether this one packet was logged.
        const int before = CountLogged("[DC] unknown packet kind");
        Router.OnMessage(Packet(static_cast<std::uint8_t>(kind), "{}"));
        EXPECT_EQ(CountLogged("[DC] unknown packet kind") - before, unknown.contains(kind) ? 1 : 0);
    }
    // The length is that of the whole packet: one kind byte, two length bytes and the two
    // characters of "{}" make 5.
    EXPECT_TRUE(Logged("[DC] unknown packet kind 0x0B len=5"));
    EXPECT_TRUE(Logged("[DC] unknown packet kind 0xFF len=5"));
    EXPECT_EQ(CountLogged("[DC]"), static_cast<int>(unknown.size())) << "kind 24 and absent consumers say nothing";

    // An empty message has no kind byte to read, so it must be dropped before the kind is looked
    // at, and without a log line.
    Router.OnMessage({});
    EXPECT_EQ(CountLogged("[DC]"), static_cast<int>(unknown.size()));
}

TEST_F(DataChannelDispatcherTest, EachKindReachesItsConsumerWithItsHead)
{
    WireConsumers();
    Router.OnMessage(Packet(RoomStateSync::KindRoomState, R"({"world_id":"w"})"));
    Router.OnMessage(Packet(WorldFetchSync::KindWorldError, R"({"id":"w","error":"gone"})"));

    ASSERT_TRUE(RoomState.Current());
    EXPECT_EQ(RoomState.Current()->world_id, "w");
    EXPECT_EQ(WorldErrors, (std::vector<std::string>{"w:gone"}));
}

TEST_F(DataChannelDispatcherTest, AConsumersExceptionIsLoggedOnceAndLaterPacketsStillArrive)
{
    WireConsumers();
    WorldFetch.OnWorldError.Subscribe([](const std::string&, const std::string& reason) {
        if (reason == "boom")
            throw std::runtime_error("listener broke");
    });

    Router.OnMessage(Packet(WorldFetchSync::KindWorldError, R"({"id":"w","error":"boom"})"));
    Router.OnMessage(Packet(WorldFetchSync::KindWorldError, R"({"id":"w","error":"calm"})"));

    EXPECT_TRUE(Logged("[DC] OnMessage swallowed std::runtime_error: listener broke\nstack: "));
    // The first packet is in the list too: the recording listener from SetUp got it although the
    // other listener threw.
    EXPECT_EQ(WorldErrors, (std::vector<std::string>{"w:boom", "w:calm"}));
}

TEST_F(DataChannelDispatcherTest, BindingTwiceHandsOutTheHandleAndHandlesEachPacketOnce)
{
    WireConsumers();
    auto& settings = Session.AddComponent<SettingsPublisher>();
    auto& hostControl = Session.AddComponent<HostControlPublisher>();
    Router.Settings = &settings;
    Router.HostControl = &hostControl;

    Router.Bind(&Channel, &Room);
    Router.Bind(&Channel, &Room);
    // One packet must give one entry. A second subscription left by the repeated Bind would record
    // the error twice. The payload has no "error" key, which is reported as "unknown".
    Room.Receive(Packet(WorldFetchSync::KindWorldError, R"({"id":"w"})"));

    EXPECT_EQ(WorldErrors, (std::vector<std::string>{"w:unknown"}));
    EXPECT_EQ(Router.Channel, &Channel);
    EXPECT_EQ(WorldFetch.Channel, &Channel);
    EXPECT_EQ(settings.Channel, &Channel);
    EXPECT_EQ(hostControl.Channel, &Channel);

    Router.Bind(nullptr, &Room);
    EXPECT_FALSE(Router.Channel);
    EXPECT_EQ(WorldFetch.Channel, &Channel) << "a null handle clears only the router's own";
}

TEST_F(DataChannelDispatcherTest, TheSendHandleDropsEmptyPacketsAndOutlivesItsSession)
{
    Channel.Send({}, true);
    // A kind with an empty payload is still a packet of three bytes, so this one goes out and the
    // one before it does not.
    Channel.Send(Packet(18, ""), true);
    ASSERT_EQ(Room.Sent.size(), 1U);
    EXPECT_TRUE(Channel.IsOpen());

    Room.PeerConnected = false;
    EXPECT_FALSE(Channel.IsOpen()) << "open follows the peer connection, not the data channel";
    Room.PeerConnected = true;
    Room.ChannelOpen = false;
    EXPECT_TRUE(Channel.IsOpen());
    EXPECT_FALSE(Channel.IsReliableOpen());

    engine::Destroy(&Room);
    Step();
    EXPECT_FALSE(Channel.IsOpen());
    // Nothing is asserted after this call: the test passes if sending through a handle whose room
    // is gone simply returns.
    Channel.Send(Packet(18, ""), true);
}

TEST_F(DataChannelDispatcherTest, TheIdentityPacketEscapesWhatWouldBreakItsJson)
{
    const engine::Bytes packet = QuamelChannel::IdentityPacket("peer\"1", "Kim\\\nLee");
    const std::string expected = R"({"peer_id":"peer\"1","display_name":"Kim\\\nLee"})";
    EXPECT_EQ(packet.at(0), DataChannelDispatcher::KindPeerIdentity);
    // Byte 1 is the low half of the length. It can be compared with the full size because the 49
    // characters expected here fit in one byte.
    EXPECT_EQ(packet.at(1), expected.size());
    EXPECT_EQ(engine::AsText(PacketFrame::ReadPayload(packet, DataChannelDispatcher::KindPeerIdentity).value()),
              expected);
    EXPECT_EQ(engine::AsText(PacketFrame::ReadPayload(QuamelChannel::IdentityPacket("", ""), 30).value()),
              R"({"peer_id":"","display_name":""})");
}

} // namespace
