/*
 * Drives a RoomSession through joins that succeed, fail, are refused or are abandoned, and judges
 * it by the overlay's text, the log, the scene that is active and the requests the backend got.
 * The backend's reply and the hand-over have to be in place before the scene is started, since
 * starting also steps the first frame, in which the session begins. Time-outs are tested by
 * stepping the engine's clock, while network waits hold it still, so the two kinds of waiting do
 * not disturb each other. Failures can also be raised directly on the session's error event, which
 * needs no backend at all.
 */
#include "InRoom/Session/RoomSession.h"

#include "Auth/IdentityProvider.h"
#include "Core/Json.h"
#include "Core/Time.h"
#include "InRoom/AvatarPool/AvatarPoolSync.h"
#include "InRoom/Events/EmoteSync.h"
#include "InRoom/Events/InteractEventsSync.h"
#include "InRoom/HostLink/HostDefaultAvatarAutoPick.h"
#include "InRoom/Session/DataChannelDispatcher.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/HostControlPublisher.h"
#include "InRoom/Session/RoomStateSync.h"
#include "InRoom/Session/SettingsPublisher.h"
#include "Networking/PreWarmedJoin.h"
#include "RoomSessionFixture.h"
#include "support/TestWebSocketServer.h"

#include <fmt/format.h>

#include <chrono>
#include <string>

using namespace quamel;
using session_testing::RoomSessionFixture;

namespace {

// The expected texts are compared whole with the overlay's label, second line included, so a
// change of wording in the session has to be repeated here.
constexpr const char* NotValid = "That room code isn't valid.\nReturning home\u2026";
constexpr const char* CouldNotJoin = "Couldn't join the room.\nReturning home\u2026";
constexpr const char* HostAway = "The host isn't online right now.\nReturning home\u2026";
constexpr const char* TimedOut = "Couldn't reach the room \u2014 timed out.\nReturning home\u2026";
constexpr const char* Lost = "Connection lost.\nReturning home\u2026";

struct FriendlyCase {
    const char* Raw;
    const char* Shown;
};

// The order of the session's checks matters where a text fits two of them: "404 after a timeout"
// must give the invalid-code message, so not-found is tested before time-out. Letter case must not
// matter, as "room.NOT_FOUND" and "Operation TIMEOUT" show. The word "connection" is not enough
// for the lost message: "connection failed" falls through to the general one.
constexpr FriendlyCase FriendlyCases[] = {
    {"", CouldNotJoin},
    {"http: HTTP/1.1 404 Not Found", NotValid},
    {"http: {\"error\":\"room.NOT_FOUND\"}", NotValid},
    {"room not found", NotValid},
    {"404 after a timeout", NotValid},
    {"The host isn't online right now.", HostAway},
    {"host went offline", HostAway},
    {"Couldn't reach the room \u2014 timed out.", TimedOut},
    {"Operation TIMEOUT", TimedOut},
    {"Connection Lost", Lost},
    {"connection failed", CouldNotJoin},
    {"auth.anon_rejected: anonymous id rejected", CouldNotJoin},
    {"offer create", CouldNotJoin},
};

TEST(RoomSessionMessages, EachRawFailureGetsTheFirstMatchingFriendlyMessage)
{
    for (const auto& [raw, shown] : FriendlyCases)
        EXPECT_EQ(RoomSession::FriendlyMessage(raw), shown) << raw;
}

class RoomSessionTest : public RoomSessionFixture {};

// Nothing is handed over, so no join is attempted and no other failure can come before the
// watchdog's.
TEST_F(RoomSessionTest, WithoutACodeTheWatchdogTimesTheJoinOutAndGoesHomeLater)
{
    Start();
    EXPECT_TRUE(Logged("[RoomSession] empty code or api base; not connecting"));
    const double started = engine::Time::Unscaled();

    // Each turn moves the engine's clock by 0.25 s, and 10 is the limit in real seconds. A moment
    // can thus be noticed up to one step late, which the tolerance of 0.6 s covers at both ends of
    // the measured span.
    ASSERT_TRUE(RunUntil([&] { return !ShownError().empty(); }, 10, 0.25));
    const double shownAt = engine::Time::Unscaled();
    EXPECT_NEAR(shownAt - started, RoomSession::ConnectTimeoutSeconds, 0.6);
    EXPECT_EQ(ShownError(), TimedOut);
    EXPECT_EQ(Overlay->ErrorLabel->Color, ConnectingOverlay::ErrorColor);
    EXPECT_TRUE(Overlay->IsShown());

    ASSERT_TRUE(RunUntil([&] { return AtHome(); }, 10, 0.25));
    EXPECT_NEAR(engine::Time::Unscaled() - shownAt, RoomSession::ReturnHomeSeconds, 0.6);
    // The time-out and the scene change that follows it must not each tear the connection down.
    EXPECT_EQ(CountLogged("[RoomSession] connection torn down"), 1);
}

TEST_F(RoomSessionTest, OnlyTheFirstOfSeveralFailuresIsShownAndHomeLoadsOnce)
{
    RoomSession& session = Start();
    // Both failures arrive before the next frame. Alone, the second would show the connection-lost
    // message, so the text on the overlay tells which of the two won.
    session.OnError.Raise("connection failed");
    session.OnError.Raise("connection lost");
    Step();
    EXPECT_EQ(ShownError(), CouldNotJoin);

    // Runs on past the return home and the watchdog's own deadline, so that a second failure or a
    // second load of Home would have had time to show up in the log.
    Step(1, 25);
    EXPECT_TRUE(AtHome());
    EXPECT_EQ(CountLogged("[RoomSession] connect failed ("), 1) << "nor does the watchdog add a failure";
    EXPECT_EQ(CountLogged("[Scene] loaded Home"), 1);
}

TEST_F(RoomSessionTest, WithoutAnOverlayAFailureGoesHomeAtOnce)
{
    RoomSession& session = Start(/*withOverlay=*/false);
    session.OnError.Raise("connection lost");
    // Two very short frames leave no room for the pause that lets a player read the overlay;
    // without an overlay there is nothing to read.
    Step(0.01, 2);
    EXPECT_TRUE(AtHome());
}

TEST_F(RoomSessionTest, LeavingAndThenTheSceneEndingTearDownOnce)
{
    RoomSession& session = Start();
    session.TeardownConnection();
    session.TeardownConnection();
    // A third way into the teardown, after the two explicit calls. The step lets the destruction
    // take effect, after which the fixture's reference reads as empty.
    engine::Destroy(&session.Object());
    Step();
    EXPECT_FALSE(Session);
    EXPECT_EQ(CountLogged("[RoomSession] connection torn down"), 1);
    EXPECT_FALSE(Logged("[RoomSession] connect failed (")) << "a session that was left reports nothing";
}

struct PreWarmCase {
    const char* Name;
    const char* KeptCode;
    double AgeSeconds;
    bool Taken;
};

// The first two rows enclose the age limit: 290 s still passes and 300 s does not. The kept ticket
// only grows older before the session looks at it, so the second row is at or beyond 300 s by
// then. The third is young enough and fails on its code alone.
constexpr PreWarmCase PreWarmCases[] = {
    {"fresh", "123456", 290, true},
    {"too old", "123456", 300, false},
    {"another room", "654321", 10, false},
};

TEST_F(RoomSessionTest, APreWarmedTicketIsTakenOnlyForItsCodeWhileFresh)
{
    for (const auto& testCase : PreWarmCases) {
        SCOPED_TRACE(testCase.Name);
        Restart();
        // The fixture's constructor registered Home before this restart, so each round registers
        // it again.
        World().RegisterScene(RoomSession::HomeScene, [](engine::World&) {});
        // With the host away, both the kept and the fetched ticket end in the same message without
        // any signaling, so only the number of join calls tells them apart.
        ServeTicket(Ticket("", /*hostOnline=*/false));
        auto kept = *engine::json::Read<QuamelApiClient::JoinRoomResponse>(Ticket("", false).dump());
        const auto fetchedAt = std::chrono::system_clock::now() - std::chrono::duration<double>(testCase.AgeSeconds);
        PreWarmedJoin::Store(kept, testCase.KeptCode,
                             std::chrono::time_point_cast<std::chrono::system_clock::duration>(fetchedAt));
        HandOver("123456");
        // The backend lives as long as the fixture and keeps the requests of earlier rounds, hence
        // the difference instead of the total.
        const int callsBefore = JoinCalls();

        Start();
        ASSERT_TRUE(WaitFor([&] { return !ShownError().empty(); }));
        EXPECT_EQ(ShownError(), HostAway);
        EXPECT_EQ(JoinCalls() - callsBefore, testCase.Taken ? 0 : 1);
        EXPECT_EQ(PreWarmedJoin::Current().has_value(), !testCase.Taken) << "a ticket that does not fit stays";
        // The age counts on while the test runs, so only its tens are certain.
        EXPECT_EQ(Logged("[RoomSession] pre-warm cache hit for code=123456; skipping /api/rooms/join (age=29"),
                  testCase.Taken);
    }
}

TEST_F(RoomSessionTest, TheJoinCallNamesTheRoomAndTheUserOnTheBackendBase)
{
    ServeTicket(Ticket("", /*hostOnline=*/false));
    // A hand-off from an older build names the signaling endpoint; the join goes to the backend all the same.
    HandOver("123456", Backend.Url("/signal"));
    Start();
    // Only requests whose path is exactly the join path are counted, so this wait also proves that
    // "/signal" was dropped from the base and not put in front of the path.
    ASSERT_TRUE(WaitFor([&] { return JoinCalls() == 1; }));

    const auto request = Backend.Requests().back();
    const auto body = nlohmann::json::parse(request.Body);
    EXPECT_EQ(body["room_code"], "123456");
    EXPECT_EQ(body["device_kind"], "quest");
    EXPECT_EQ(body["device_serial"], "anon") << "the desktop has no device id";
    // The anonymous id travels twice, in the body and in a header, and both must name the same
    // user.
    EXPECT_EQ(body["anon_user_id"], IdentityProvider::UserID());
    EXPECT_EQ(body["display_name"], IdentityProvider::DisplayName());
    EXPECT_EQ(request.Header("X-QUAMEL-Anon-Id"), IdentityProvider::UserID());

    ASSERT_TRUE(WaitFor([&] { return !ShownError().empty(); }));
    EXPECT_TRUE(Logged("[RoomSession] host_online=false; firing OnHostOffline"));
    // The host's id is taken from the ticket even though the join stops there.
    EXPECT_EQ(Session->HostUserID(), "host-user");
    EXPECT_EQ(ShownError(), HostAway);
    EXPECT_FALSE(Logged("[RoomSession:t]")) << "no connection is built for a host that is away";
}

struct RefusalCase {
    int Status;
    const char* Body;
    const char* Shown;
};

// The 401 reason matches none of the specific messages and the 500 has no body to match, so both
// end in the general text.
constexpr RefusalCase RefusalCases[] = {
    {404, R"({"error":"room.not_found","message":"no such room"})", NotValid},
    {401, R"({"error":"auth.anon_rejected"})", CouldNotJoin},
    {500, "", CouldNotJoin},
};

TEST_F(RoomSessionTest, ARefusedJoinShowsWhatTheBackendSaid)
{
    for (const auto& refusal : RefusalCases) {
        SCOPED_TRACE(refusal.Status);
        Restart();
        World().RegisterScene(RoomSession::HomeScene, [](engine::World&) {});
        // Replaces the reply of the round before, as the backend is not rebuilt by the restart.
        Backend.Reply(JoinPath, testing_support::TestHttpReply::Text(refusal.Status, refusal.Body));
        HandOver("123456");
        Start();
        ASSERT_TRUE(WaitFor([&] { return !ShownError().empty(); }));
        EXPECT_EQ(ShownError(), refusal.Shown);
        EXPECT_TRUE(Logged(fmt::format("[RoomSession] /api/rooms/join {} ", refusal.Status)));
    }
}

TEST_F(RoomSessionTest, WiringTwiceKeepsOnePathForEachPacketAndSeedsTheTicketsWorld)
{
    testing_support::TestWebSocketServer signaling;
    auto ticket = Ticket(signaling.Url("/signal"));
    // Differs from the world sent later in the packet, so that the seeded state and the received
    // one can be told apart.
    ticket["world_id"] = "lobby";
    ServeTicket(ticket);
    HandOver("123456");
    RoomSession& session = Start();
    // Nobody answers the offer; the join goes no further, which is all this needs.
    ASSERT_TRUE(WaitFor([&] { return Logged("offer.sent"); }));

    // The pipeline is finalised twice: first while the peer id is still unknown, then with the id
    // from the ticket. Everything below checks that the second pass reused the first one's wiring.
    EXPECT_TRUE(Logged("data pipeline finalised: dispatcher bound, LocalPeerId=(unknown), transforms_wired=False"));
    EXPECT_TRUE(Logged("LocalPeerId=anon-me:quest, transforms_wired=False"));
    auto* router = session.Object().GetComponent<DataChannelDispatcher>();
    ASSERT_NE(router, nullptr);
    RoomStateSync& state = *router->RoomState;
    // No packet has come in yet, so this state can only stem from the ticket.
    ASSERT_TRUE(state.Current());
    EXPECT_EQ(state.Current()->world_id, "lobby");
    EXPECT_EQ(state.Current()->host_user_id, "host-user");

    // Subscribed after the seed, so only the packet below is counted. A dispatcher bound twice
    // would deliver it twice and give 2.
    int changes = 0;
    state.OnStateChanged.Subscribe([&](const RoomState&) { ++changes; });
    session.OnDataReceived.Raise(PacketFrame::Write(RoomStateSync::KindRoomState, R"({"world_id":"hall"})"), "host");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(state.Current()->world_id, "hall");

    const auto* settings = session.Object().GetComponent<SettingsPublisher>();
    const auto* control = session.Object().GetComponent<HostControlPublisher>();
    // Compares addresses: the publisher must hold the session's own channel, not merely an equal
    // one.
    EXPECT_EQ(settings->Channel.Get(), &session.Channel());
    EXPECT_EQ(settings->RoomState.Get(), &state);
    ASSERT_TRUE(settings->TokenStore);
    EXPECT_EQ(settings->TokenStore, control->TokenStore) << "one credential holder for every receiver";

    const auto* emotes = session.Object().GetComponent<EmoteSync>();
    const auto* interact = session.Object().GetComponent<InteractEventsSync>();
    ASSERT_TRUE(emotes && interact);
    EXPECT_EQ(emotes->Channel.Get(), &session.Channel());
    EXPECT_EQ(interact->Channel.Get(), &session.Channel());
    EXPECT_EQ(emotes->LocalPeerId, "anon-me:quest") << "so that the host's echo of our emotes is known";
    auto* pool = session.Object().GetComponent<AvatarPoolSync>();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->Channel.Get(), &session.Channel());
    session.OnDataReceived.Raise(PacketFrame::Write(AvatarPoolSync::KindAvatarList, R"([{"file_name":"a.vrm"}])"),
                                 "host");
    // The same check for another kind of packet: a doubled path would log the update twice.
    EXPECT_EQ(CountLogged("[AvatarPoolSync] pool updated: 1 avatar(s) available"), 1);
    const auto* autoPick = session.Object().GetComponent<HostDefaultAvatarAutoPick>();
    ASSERT_NE(autoPick, nullptr);
    EXPECT_EQ(autoPick->RoomState(), &state);
    EXPECT_EQ(autoPick->Pool(), pool);
}

TEST_F(RoomSessionTest, NeitherTheSignalTokenNorTheTurnLoginReachTheLog)
{
    // Logs are forwarded to the backend: what lets somebody into the room must not travel with them.
    testing_support::TestWebSocketServer signaling;
    auto ticket = Ticket(signaling.Url("/signal"));
    // The three values share one marker, so a single search of the log finds a leak of any of
    // them, the user name included.
    ticket["signal_token"] = "tok-SECRET-1";
    ticket["ice_servers"] = nlohmann::json::array(
        {{{"urls", {"turn:127.0.0.1:3478"}}, {"username", "user-SECRET-2"}, {"credential", "pass-SECRET-3"}}});
    ServeTicket(ticket);
    HandOver("123456");
    Start();
    ASSERT_TRUE(WaitFor([&] { return Logged("offer.sent"); }));
    // Shows that the join did write to the log, without which the absence of the marker would
    // prove nothing.
    EXPECT_TRUE(Logged("[RoomSession] joining signal="));
    EXPECT_FALSE(Logged("SECRET"));
}

} // namespace
