/*
 * Starts a room session in a world that already holds a main camera and a host input client, then
 * checks what the session hands that client: its channel, the dispatcher's room state, the
 * camera's object and a token store. A cursor packet raised on the session must then travel
 * through the dispatcher into the client's state.
 */
#include "../Session/RoomSessionFixture.h"
#include "InRoom/HostLink/HostInputClient.h"
#include "InRoom/Session/DataChannelDispatcher.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/RoomSession.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Render/Camera.h"
#include "support/TestWebSocketServer.h"

using namespace quamel;

namespace {

class HostInputWiringTest : public session_testing::RoomSessionFixture {};

TEST_F(HostInputWiringTest, TheSessionGivesTheLaserItsRoomAndEyeAndTheRouterHandsItTheHostsCursor)
{
    testing_support::TestWebSocketServer signaling;
    ServeTicket(Ticket(signaling.Url("/signal")));
    HandOver("123456");
    engine::Object& head = World().Create("Head");
    head.Tag = engine::Camera::MainTag;
    head.AddComponent<engine::Camera>();
    auto& input = World().Create("HostInput").AddComponent<HostInputClient>();
    RoomSession& session = Start(false);
    // The ticket comes over a socket, so the wiring is looked at only after the offer is logged.
    ASSERT_TRUE(WaitFor([&] { return Logged("offer.sent"); }));

    const auto* router = session.Object().GetComponent<DataChannelDispatcher>();
    ASSERT_TRUE(router);
    EXPECT_EQ(router->HostInput.Get(), &input);
    EXPECT_EQ(input.Channel.Get(), &session.Channel());
    EXPECT_EQ(input.RoomState.Get(), router->RoomState.Get());
    EXPECT_EQ(input.CameraTransform.Get(), &head);
    EXPECT_TRUE(input.TokenStore);

    // Raising the event directly spares the test an open peer connection. Both coordinates are
    // exact in binary, so they print back digit for digit.
    session.OnDataReceived.Raise(PacketFrame::Write(DataChannelDispatcher::KindHostCursor, R"({"x":0.125,"y":0.875})"),
                                 "host");
    EXPECT_NE(input.DebugStateLine().find("hasHostCursor=True hostCursorFresh=True hostCursorUV=(0.125,0.875)"),
              std::string::npos);
}

} // namespace
