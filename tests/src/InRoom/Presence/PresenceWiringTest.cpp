/*
 * Starts a session with a room cast and checks that its wiring, which runs once before the ticket
 * is there and once after, joins the two without doubling anything. Packets raised on the session
 * must then reach the cast: a pose brings a peer in, and an identity packet names it.
 */
#include "../Session/RoomSessionFixture.h"
#include "InRoom/Presence/PeerAvatarSync.h"
#include "InRoom/Presence/RoomCast.h"
#include "InRoom/Presence/TransformsSync.h"
#include "InRoom/Session/DataChannelDispatcher.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/RoomSession.h"
#include "support/TestWebSocketServer.h"

using namespace quamel;

namespace {

class PresenceWiringTest : public session_testing::RoomSessionFixture {};

TEST_F(PresenceWiringTest, AfterBothWiringsPosesNamesAndStatesReachTheRoomCastOnceEach)
{
    testing_support::TestWebSocketServer signaling;
    ServeTicket(Ticket(signaling.Url("/signal")));
    HandOver("123456");
    auto& cast = World().Create("RoomCast").AddComponent<RoomCast>();
    auto& session = World().Create("RoomSession").AddComponent<RoomSession>();
    // Set before the first step, so the session has the cast from its first wiring on.
    session.Cast = &cast;
    Session = &session;
    Step();
    ASSERT_TRUE(WaitFor([&] { return Logged("offer.sent"); }));

    // The first wiring runs without a ticket and so without a peer id; the second fills it in.
    EXPECT_TRUE(Logged("LocalPeerId=(unknown), transforms_wired=True"));
    EXPECT_TRUE(Logged("LocalPeerId=anon-me:quest, transforms_wired=True"));
    auto* transforms = session.Object().GetComponent<TransformsSync>();
    auto* announcer = session.Object().GetComponent<PeerAvatarSync>();
    ASSERT_TRUE(transforms && announcer);
    EXPECT_EQ(transforms->LocalPeerId, "anon-me:quest");
    EXPECT_EQ(announcer->Channel.Get(), &session.Channel());
    // Each event must have a single listener after both wirings. If the second run subscribed
    // again, each pose would be applied twice.
    EXPECT_EQ(transforms->OnRemoteTransform.Count(), 1U);
    EXPECT_EQ(transforms->OnRemoteHandStates.Count(), 1U);
    EXPECT_EQ(transforms->OnRemoteBody.Count(), 1U);
    EXPECT_EQ(cast.RoomState(), session.Object().GetComponent<DataChannelDispatcher>()->RoomState.Get());

    const engine::Pose head{{0, 1.6F, 2}, glm::quat(1, 0, 0, 0)};
    // The pose packet is what adds the peer; the identity packet only supplies the name, in place
    // of one made from the id.
    session.OnDataReceived.Raise(TransformsSync::Encode("anon-p:quest", head, head, head, {}, {}, 0, 0), "host");
    session.OnDataReceived.Raise(PacketFrame::Write(DataChannelDispatcher::KindPeerIdentity,
                                                    R"({"peer_id":"anon-p:quest","display_name":"Pia"})"),
                                 "host");
    EXPECT_EQ(cast.RemotePeerIds(), (std::vector<std::string>{"anon-p:quest"}));
    EXPECT_EQ(cast.NameFor("anon-p:quest"), "Pia");
}

} // namespace
