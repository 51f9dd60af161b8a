/*
 * Runs SignalClient against a WebSocket server inside the test process and checks both ends of the
 * exchange. Outgoing traffic is read from the server's peer object, while incoming events are
 * flattened into one list of strings, so a single comparison covers kind, content and order. A
 * test normally connects, lets the peer send or close, runs frames until the list changes, then
 * runs a further second so that a surplus event would show up too. The URL and constructor checks
 * need no server.
 */
#include "InRoom/Session/SignalClient.h"

#include "Net/WebSocket.h"
#include "support/EngineFixture.h"
#include "support/TestWebSocketServer.h"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quamel;
using testing_support::EngineFixture;
using testing_support::TestWebSocketPeer;
using testing_support::TestWebSocketServer;

namespace {

// One ticket address with its code and token, and the whole URL that must come out of them.
struct UrlCase {
    const char* Ticket;
    const char* Code;
    const char* Token;
    const char* Expected;
};

// The ticket's own query is dropped, not merged: role=host and x=1 vanish. A fragment stays last,
// behind the new query. Escaping works on UTF-8 bytes, so "é/+" becomes %C3%A9%2F%2B, and the &
// and = inside a code cannot start a parameter of their own.
constexpr UrlCase UrlCases[] = {
    {"ws://127.0.0.1:9000/signal", "123456", "abc", "ws://127.0.0.1:9000/signal?role=client&code=123456&token=abc"},
    {"wss://host.example/signal?role=host&x=1", "123456", "t",
     "wss://host.example/signal?role=client&code=123456&token=t"},
    {"ws://h/s#frag", "a&b=c d", "é/+", "ws://h/s?role=client&code=a%26b%3Dc%20d&token=%C3%A9%2F%2B#frag"},
    {"ws://h/s?q=1#frag", "1", "2", "ws://h/s?role=client&code=1&token=2#frag"},
};

TEST(SignalClientUrl, KeepsEverythingButTheQueryWhichItBuildsEscaped)
{
    // The ticket is printed on a mismatch, since the cases share one assertion.
    for (const auto& testCase : UrlCases)
        EXPECT_EQ(SignalClient::BuildUrl(testCase.Ticket, testCase.Code, testCase.Token), testCase.Expected)
            << testCase.Ticket;
}

TEST(SignalClientUrl, AMissingCodeOrTokenFailsTheConstruction)
{
    // The constructor itself refuses an empty code or token, so no connection is attempted with
    // half a login.
    EXPECT_THROW(SignalClient("ws://h/s", "", "token"), std::invalid_argument);
    EXPECT_THROW(SignalClient("ws://h/s", "123456", ""), std::invalid_argument);
}

class SignalClientTest : public EngineFixture {
protected:
    // Member initialisers run before this body, so the client already exists when the listeners
    // are attached.
    SignalClientTest() { Listen(*client); }

    // Takes the client as a parameter so that a test can record a second one into the same list.
    // The prefix keeps apart events that carry the same text, and an event without data leaves
    // just its name.
    void Listen(SignalClient& signal)
    {
        signal.OnAnswer.Subscribe([this](const std::string& sdp) { heard.push_back("answer " + sdp); });
        signal.OnICE.Subscribe([this](const std::string& candidate) { heard.push_back("ice " + candidate); });
        signal.OnHostOffline.Subscribe([this] { heard.push_back("host_offline"); });
        signal.OnError.Subscribe([this](const std::string& reason) { heard.push_back("error " + reason); });
    }

    // Returns with the handshake finished on both sides, so a test may use the peer at once.
    void Connect()
    {
        Await(client->ConnectAsync());
        peer = server.WaitForPeer();
        ASSERT_NE(peer, nullptr);
    }

    /// Lets everything that is on its way arrive.
    void Settle() { Step(0.05, 20); }

    // The server is declared before the client because the client's initialiser asks it for its
    // address. Destruction runs the other way round, so the client goes while the server still
    // exists.
    TestWebSocketServer server;
    std::unique_ptr<SignalClient> client = std::make_unique<SignalClient>(server.Url("/signal"), "123456", "t0k");
    std::shared_ptr<TestWebSocketPeer> peer;
    std::vector<std::string> heard;
};

TEST_F(SignalClientTest, ConnectsWithTheBuiltQueryAndSendsOfferAndCandidatesAsFullEnvelopes)
{
    Connect();
    EXPECT_EQ(peer->Handshake.Target, "/signal?role=client&code=123456&token=t0k");
    client->SendOfferAsync("v=0\r\n");
    // The candidate is itself JSON, but it travels as a string field. Its quotes therefore arrive
    // escaped, and the receiver has to parse it a second time.
    client->SendICEAsync(R"({"candidate":"candidate:1","sdpMid":"0","sdpMLineIndex":0})");

    ASSERT_TRUE(peer->WaitForMessages(2));
    const auto messages = peer->Messages();
    // All five fields are present even when empty, in a fixed order, because the comparison is
    // made on the raw text.
    EXPECT_EQ(messages[0].Data, R"({"type":"offer","peer_id":"","sdp":"v=0\r\n","candidate":"","reason":""})");
    EXPECT_EQ(messages[1].Data,
              R"({"type":"ice","peer_id":"","sdp":"","candidate":)"
              R"("{\"candidate\":\"candidate:1\",\"sdpMid\":\"0\",\"sdpMLineIndex\":0}","reason":""})");
    // Opcode 1 marks a WebSocket text frame.
    EXPECT_EQ(messages[0].Opcode, 1);
}

TEST_F(SignalClientTest, EachEnvelopeTypeRaisesItsEventInArrivalOrderAndTheRestIsIgnored)
{
    Connect();
    for (const char* text : {
             R"({"type":"answer","sdp":"v=0 answer"})",
             R"({"type":"ice","candidate":"{\"candidate\":\"c\"}","peer_id":"host"})",
             R"({"type":"ping"})",
             R"({"type":"peer_joined","peer_id":"x"})",
             R"({"type":"peer_left"})",
             R"({"sdp":"no type"})",
             R"({"type":""})",
             R"({"type":"Answer","sdp":"wrong case"})",
             R"({not json)",
             R"({"type":7})",
             "",
             R"({"type":"answer","sdp":""})",
             R"({"type":"host_offline"})",
             R"({"type":"error","reason":"room.closed"})",
             R"({"type":"error"})",
         })
        peer->SendText(text);
    // Of the fifteen messages, five raise an event: one answer, one candidate, host_offline and
    // two errors. The answer with an empty sdp is among the silent ones, while an error without a
    // reason is still raised, with an empty text.
    ASSERT_TRUE(RunUntil([&] { return heard.size() == 5; }));
    Settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"answer v=0 answer", R"(ice {"candidate":"c"})", "host_offline",
                                               "error room.closed", "error "}));
    // Only "Answer" counts as unknown, which shows that types are compared by case. The ping, the
    // peer notices and the missing or empty types pass without this line.
    EXPECT_EQ(CountLogged("[SignalClient] unknown envelope type '"), 1);
    EXPECT_TRUE(Logged("[SignalClient] unknown envelope type 'Answer'"));
    EXPECT_EQ(CountLogged("[SignalClient] bad envelope: "), 2);
}

TEST_F(SignalClientTest, AnEnvelopeInFragmentsIsParsedOnceWhole)
{
    Connect();
    const std::string text = R"({"type":"answer","sdp":"o=ü ✓"})";
    // The check mark takes three bytes in UTF-8, so adding 2 cuts it after its second byte.
    // Neither neighbouring fragment is valid text by itself, and decoding must wait until the
    // message is whole.
    const auto split = text.find("✓") + 2;
    // The first frame carries opcode 1 and the following ones opcode 0, the WebSocket mark of a
    // continuation.
    peer->SendFrames(
        {{1, text.substr(0, 10), false}, {0, text.substr(10, split - 10), false}, {0, text.substr(split)}});
    ASSERT_TRUE(RunUntil([&] { return !heard.empty(); }));
    Settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"answer o=ü ✓"}));
    EXPECT_FALSE(Logged("bad envelope"));
}

TEST_F(SignalClientTest, PingsEveryFifteenSecondsAndNeverAnswersTheServicesPing)
{
    Connect();
    peer->SendText(R"({"type":"ping"})");
    // Fourteen seconds stay below the interval, so a message here could only be a reply to the
    // service's ping. Two more seconds pass 15 and give the first ping; the next fifteen reach 31
    // and give the second.
    Step(1, 14);
    EXPECT_TRUE(peer->Messages().empty());
    Step(1, 2);
    ASSERT_TRUE(peer->WaitForMessages(1));
    EXPECT_EQ(peer->Messages()[0].Data, R"({"type":"ping","peer_id":"","sdp":"","candidate":"","reason":""})");
    Step(1, 15);
    ASSERT_TRUE(peer->WaitForMessages(2));
    EXPECT_TRUE(heard.empty());
}

TEST_F(SignalClientTest, AServiceCloseIsNoErrorButABrokenConnectionIs)
{
    Connect();
    peer->SendClose(1000);
    ASSERT_TRUE(peer->WaitForEnd());
    Settle();
    EXPECT_TRUE(heard.empty());
    // Sixteen seconds is longer than the ping interval, so a timer still running would have fired.
    Step(1, 16);
    EXPECT_TRUE(peer->Messages().empty()); // the pings stopped with the socket

    SignalClient second(server.Url("/signal"), "123456", "t0k");
    Listen(second);
    Await(second.ConnectAsync());
    // Index 1 is the second connection this server took. Nothing has been recorded up to here, so
    // the error can only come from this client.
    server.WaitForPeer(1)->Hangup();
    ASSERT_TRUE(RunUntil([&] { return !heard.empty(); }));
    EXPECT_EQ(heard, (std::vector<std::string>{"error the connection was lost"}));
}

TEST_F(SignalClientTest, AConnectThatFailsThrowsAndAnOfferOnAClosedSocketFailsTheJoin)
{
    server.RefuseHandshakes(401);
    // A refused handshake reaches the caller as an exception from the awaited connect and is not
    // raised as an error event as well.
    EXPECT_THROW(Await(client->ConnectAsync()), engine::WebSocketError);
    EXPECT_THROW(client->SendOfferAsync("v=0"), std::runtime_error);
    client->SendICEAsync("{}"); // nobody waits for a candidate: no failure
    Settle();
    EXPECT_TRUE(heard.empty());
}

TEST_F(SignalClientTest, DisposingWhileConnectingCancelsAtOnceAndRaisesNothing)
{
    server.HoldHandshakes(true);
    bool failed = false;
    // The client and the flag are parameters, not captures. Parameters live in the coroutine's
    // frame, whereas captures belong to the temporary lambda, which is gone once this statement
    // ends.
    engine::Spawn([](SignalClient& signal, bool& out) -> engine::Task<> {
        try {
            co_await signal.ConnectAsync();
        } catch (const engine::WebSocketError&) {
            out = true;
        }
    }(*client, failed));
    // Waits until the server holds the handshake, so that Dispose really meets a connect in
    // progress.
    ASSERT_TRUE(RunUntil([&] { return server.Handshakes() == 1; }));
    const auto started = std::chrono::steady_clock::now();
    client->Dispose();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
    // The waiting caller is not left hanging: its connect ends with a WebSocketError, on a later
    // frame.
    ASSERT_TRUE(RunUntil([&] { return failed; }));
    EXPECT_TRUE(heard.empty());
}

TEST_F(SignalClientTest, DisposeClosesNormallyWithinASecondAndSilencesEverything)
{
    // The server will not answer the close, so the client has to end the connection by itself.
    server.IgnoreCloses(true);
    Connect();
    // No frame is run between this send and Dispose, so the answer is still on its way or waiting
    // when the client is silenced.
    peer->SendText(R"({"type":"answer","sdp":"late"})");
    client->Dispose();
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(peer->WaitForClientClose());
    EXPECT_EQ(peer->ClientCloseCode(), 1000);
    // The wait allows three seconds, more than the limit checked next, so a slow ending is
    // measured and not merely timed out.
    ASSERT_TRUE(peer->WaitForEnd(3));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1800));
    Step(1, 16);
    Settle();
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(peer->Messages().empty());
}

TEST_F(SignalClientTest, AListenerMayDestroyTheClientFromInsideAnEvent)
{
    Connect();
    // This listener is subscribed after the recording one, so "answer one" is noted before the
    // client is destroyed in the middle of its own event. The second answer must then find nobody
    // to raise it.
    client->OnAnswer.Subscribe([this](const std::string&) { client.reset(); });
    peer->SendText(R"({"type":"answer","sdp":"one"})");
    peer->SendText(R"({"type":"answer","sdp":"two"})");
    ASSERT_TRUE(RunUntil([&] { return client == nullptr; }));
    Settle();
    EXPECT_EQ(heard, (std::vector<std::string>{"answer one"}));
}

} // namespace
