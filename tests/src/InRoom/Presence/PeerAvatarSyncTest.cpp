/*
 * Tests when an avatar announcement is sent and that received ones have no effect. The component
 * holds one pending announcement, which a newer one replaces; it goes out once the reliable
 * channel is open and is then forgotten.
 */
#include "InRoom/Presence/PeerAvatarSync.h"

#include "../Session/SessionFixture.h"

using namespace quamel;

namespace {

class PeerAvatarSyncTest : public session_testing::SessionFixture {
protected:
    PeerAvatarSync& Sync = Session.AddComponent<PeerAvatarSync>();

    void SetUp() override { Sync.Channel = &Channel; }
};

TEST_F(PeerAvatarSyncTest, AnAnnouncementWaitsForTheReliableChannelNotJustTheConnection)
{
    // Connected, but "transforms" still opening: what it would be handed now is dropped on the way.
    Room.PeerConnected = true;
    // The connection alone must not trigger the send; only this flag may.
    Room.ChannelOpen = false;
    Sync.Announce("anon-u:quest", "first.vrm");
    Sync.Announce("anon-u:quest", "second.vrm");
    Step(0.1, 20);
    EXPECT_TRUE(Room.Sent.empty());
    ASSERT_TRUE(Sync.Pending());

    Room.ChannelOpen = true;
    // No further call to Announce is made: the component has to notice the open channel by itself,
    // here within 0.3 seconds.
    Step(0.1, 3);
    ASSERT_EQ(Room.Sent.size(), 1U) << "only the newer one, once";
    EXPECT_EQ(SentKind(0), PeerAvatarSync::KindPeerAvatar);
    EXPECT_EQ(SentPayload(0), R"({"peer_id":"anon-u:quest","url":"second.vrm"})");
    EXPECT_FALSE(Sync.Pending());

    Step(0.1, 20);
    EXPECT_EQ(Room.Sent.size(), 1U) << "a sent announcement is not repeated";
}

TEST_F(PeerAvatarSyncTest, AnOpenChannelTakesTheAnnouncementAtOnce)
{
    // No step follows, so the send happens inside Announce. An empty url is sent like any other.
    Sync.Announce("p", "");
    ASSERT_EQ(Room.Sent.size(), 1U);
    EXPECT_EQ(SentPayload(0), R"({"peer_id":"p","url":""})");
}

TEST_F(PeerAvatarSyncTest, ReceivedAnnouncementsChangeNothingWhateverTheirShape)
{
    const engine::Bytes good = session_testing::Packet(PeerAvatarSync::KindPeerAvatar, R"({"peer_id":"x","url":"y"})");
    // Feeds each prefix, from no bytes up to the whole valid packet. None of them logs a parse
    // failure, so the count below comes from the broken JSON alone.
    for (std::size_t size = 0; size <= good.size(); ++size)
        Sync.OnIncoming(engine::ByteView(good.data(), size));
    Sync.OnIncoming(session_testing::Packet(PeerAvatarSync::KindPeerAvatar, "not json"));
    EXPECT_TRUE(Room.Sent.empty());
    EXPECT_FALSE(Sync.Pending());
    EXPECT_EQ(CountLogged("[peer-avatar] parse failed"), 1);
}

} // namespace
