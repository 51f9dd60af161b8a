/*
 * Drives WebSocket against a test server and checks each exchange from both ends: what the socket
 * raised, and what the server received. Most tests begin with Open, which subscribes the recorder
 * before it connects and then fetches the server's side of the same connection. The test body runs
 * on the main thread, where the events are raised, so it has to pump the engine with Await,
 * RunUntil or Step before it looks at what was heard. The server's side is awaited with the peer's
 * own Wait calls. TLS has a separate fixture, because its server needs a certificate from the
 * start.
 */
#include "Net/WebSocket.h"

#include "Core/Context.h"
#include "Core/PostQueue.h"
#include "support/EngineFixture.h"
#include "support/TestCertificate.h"
#include "support/TestWebSocketServer.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace engine;
using testing_support::EngineFixture;
using testing_support::TestCertificate;
using testing_support::TestWebSocketFrame;
using testing_support::TestWebSocketPeer;
using testing_support::TestWebSocketServer;

namespace {

/// Everything a socket raised, in order, each with whether it came on the main thread.
struct Heard {
    // Names the kind of each event, with the text only for errors. It is the one list that shows
    // order across kinds; Messages and Closes keep order only among themselves.
    std::vector<std::string> Events;
    std::vector<WebSocketMessage> Messages;
    std::vector<WebSocketClose> Closes;
    bool AllOnMainThread = true;

    // The callbacks keep a pointer to this object, so it must stay in place and outlive whatever
    // the socket still raises.
    void Listen(WebSocket& socket)
    {
        socket.OnMessage.Subscribe([this](const WebSocketMessage& message) {
            Note(message.Kind == WebSocketMessage::Type::Text ? "text" : "binary");
            Messages.push_back(message);
        });
        socket.OnError.Subscribe([this](const std::string& error) { Note("error: " + error); });
        socket.OnClosed.Subscribe([this](const WebSocketClose& close) {
            Note("closed");
            Closes.push_back(close);
        });
    }
    void Note(std::string event)
    {
        // Latches: one callback off the main thread turns this false for good, whatever follows.
        AllOnMainThread = AllOnMainThread && MainThread::IsCurrent();
        Events.push_back(std::move(event));
    }
};

class WebSocketTest : public EngineFixture {
protected:
    /// A socket to the server, connected, with the server's side of it.
    std::unique_ptr<WebSocket> Open(WebSocketOptions options = {})
    {
        auto socket = std::make_unique<WebSocket>(server.Url("/signal?token=secret"), options);
        heard.Listen(*socket);
        Await(socket->Connect());
        // Peers are numbered from zero, so after the first handshake this asks for peer 0. It
        // holds only while no other client connects in between.
        peer = server.WaitForPeer(server.Handshakes() - 1);
        return socket;
    }

    // Gives the error's text, or a marker that no real error is expected to equal, so a caller can
    // compare one string either way. Other exception types pass through and fail the test.
    std::string ConnectError(WebSocket& socket)
    {
        try {
            Await(socket.Connect());
        } catch (const WebSocketError& error) {
            return error.what();
        }
        return "(connected)";
    }

    TestWebSocketServer server;
    std::shared_ptr<TestWebSocketPeer> peer;
    // The sockets are locals of the test bodies, so they are gone before this member is destroyed
    // and the pointer held by their listeners stays valid.
    Heard heard;
};

TEST_F(WebSocketTest, TextAndBinaryTravelBothWaysInOrderOnTheMainThread)
{
    const auto socket = Open();
    ASSERT_EQ(socket->CurrentState(), WebSocket::State::Open);
    EXPECT_EQ(peer->Handshake.Target, "/signal?token=secret");
    // Default options must offer neither a subprotocol nor an extension.
    EXPECT_FALSE(peer->Handshake.Header("Sec-WebSocket-Protocol"));
    EXPECT_FALSE(peer->Handshake.Header("Sec-WebSocket-Extensions"));

    EXPECT_TRUE(socket->SendText("héllo"));
    // The length is given because the data starts with a zero byte; built from the bare literal,
    // the string would be empty.
    EXPECT_TRUE(socket->SendBinary(std::string("\0\1\2", 3)));
    ASSERT_TRUE(peer->WaitForMessages(2));
    EXPECT_EQ(peer->Messages()[0].Opcode, 1);
    EXPECT_EQ(peer->Messages()[0].Data, "héllo");
    EXPECT_EQ(peer->Messages()[1].Opcode, 2);
    EXPECT_EQ(peer->Messages()[1].Data, std::string("\0\1\2", 3));

    peer->SendText("one");
    peer->SendBinary(std::string("\0two", 4));
    peer->SendText("three");
    ASSERT_TRUE(RunUntil([&] { return heard.Messages.size() == 3; }));
    EXPECT_EQ(heard.Events, (std::vector<std::string>{"text", "binary", "text"}));
    EXPECT_EQ(heard.Messages[1].Data, std::string("\0two", 4));
    EXPECT_TRUE(heard.AllOnMainThread);
}

TEST_F(WebSocketTest, FragmentsArriveJoinedEvenWhenTheySplitACharacter)
{
    const auto socket = Open();
    const std::string text = "{\"sdp\":\"naïve ✓\"}";
    // The check mark starts at byte 15, so split is 16: the second frame ends with one byte of it
    // and the third begins with the other two. Neither frame is valid UTF-8 alone, so text can
    // only be validated across the joined message.
    const auto split = text.find("✓") + 1; // inside the three bytes of the check mark
    // Opcode 1 opens the text message and 0 continues it; the false marks a frame that is not the
    // last.
    peer->SendFrames({{1, text.substr(0, 5), false}, {0, text.substr(5, split - 5), false}, {0, text.substr(split)}});

    ASSERT_TRUE(RunUntil([&] { return !heard.Messages.empty(); }));
    // The extra steps give a wrongly split message time to show its other parts, so the count of
    // one below means something.
    Step(0.1, 5);
    ASSERT_EQ(heard.Messages.size(), 1U);
    EXPECT_EQ(heard.Messages[0].Data, text);
}

TEST_F(WebSocketTest, MessagesLargerThanTheTransportDefaultArriveWholeAndTheLimitIsKept)
{
    WebSocketOptions options;
    // 524288 bytes: above the 307200 sent first, and one byte below the message sent second.
    options.MaxMessageBytes = 512 * 1024;
    const auto socket = Open(options);
    const std::string large(300 * 1024, 'x'); // the transport alone would refuse past 128 KiB
    peer->SendBinary(large);
    ASSERT_TRUE(RunUntil([&] { return !heard.Messages.empty(); }));
    EXPECT_EQ(heard.Messages[0].Data.size(), large.size());

    // The oversized message must not be delivered, even in part: an error and then an unclean
    // close take its place.
    peer->SendBinary(std::string(options.MaxMessageBytes + 1, 'y'));
    ASSERT_TRUE(RunUntil([&] { return !heard.Closes.empty(); }));
    EXPECT_EQ(heard.Events.front(), "binary");
    EXPECT_TRUE(heard.Events[1].starts_with("error: "));
    EXPECT_EQ(heard.Events.back(), "closed");
    EXPECT_EQ(heard.Messages.size(), 1U);
    EXPECT_FALSE(heard.Closes[0].Clean);
}

TEST_F(WebSocketTest, ManyLargeSendsAreQueuedAndAllArriveInOrder)
{
    const auto socket = Open();
    constexpr int Count = 40;
    const auto started = std::chrono::steady_clock::now();
    // The letters wrap after 26, so message 26 is 'a' again, but neighbours always differ and a
    // swap of two adjacent messages would show.
    for (int i = 0; i < Count; ++i)
        ASSERT_TRUE(socket->SendBinary(std::string(256 * 1024, static_cast<char>('a' + i % 26))));
    // Queuing 10 MB takes copies, not the network's time.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    ASSERT_TRUE(peer->WaitForMessages(Count, 20));
    const auto messages = peer->Messages();
    for (int i = 0; i < Count; ++i)
        EXPECT_EQ(messages[i].Data[0], static_cast<char>('a' + i % 26));
}

TEST_F(WebSocketTest, AServerCloseCarriesItsCodeAndReasonWithoutAnError)
{
    const auto socket = Open();
    // Codes from 4000 to 4999 are left to applications, so this one must arrive unchanged.
    peer->SendClose(4001, "room closed");
    ASSERT_TRUE(RunUntil([&] { return !heard.Closes.empty(); }));
    EXPECT_EQ(heard.Events, (std::vector<std::string>{"closed"}));
    EXPECT_EQ(heard.Closes[0].Code, 4001);
    EXPECT_EQ(heard.Closes[0].Reason, "room closed");
    EXPECT_TRUE(heard.Closes[0].Clean);
    EXPECT_EQ(socket->CurrentState(), WebSocket::State::Closed);
    // Sending on a closed socket reports false and does not throw.
    EXPECT_FALSE(socket->SendText("late"));
}

TEST_F(WebSocketTest, ClosingSendsTheCodeAndEndsCleanlyOnceTheServerAnswers)
{
    const auto socket = Open();
    // Close only starts the handshake. The state stays Closing until the server's answer has been
    // handled, which needs the engine to run.
    socket->Close(1000);
    EXPECT_EQ(socket->CurrentState(), WebSocket::State::Closing);
    ASSERT_TRUE(peer->WaitForClientClose());
    EXPECT_EQ(peer->ClientCloseCode(), 1000);
    ASSERT_TRUE(RunUntil([&] { return !heard.Closes.empty(); }));
    EXPECT_EQ(heard.Events, (std::vector<std::string>{"closed"}));
    EXPECT_EQ(heard.Closes[0].Code, 1000);
    EXPECT_TRUE(heard.Closes[0].Clean);
    // 1006 stands for a connection lost without a close frame and must not be sent in one. The
    // argument is checked even though this socket has already closed.
    EXPECT_THROW(socket->Close(1006), std::invalid_argument);
}

TEST_F(WebSocketTest, AConnectionThatDropsRaisesAnErrorAndThenAnUncleanClose)
{
    const auto socket = Open();
    peer->Hangup();
    ASSERT_TRUE(RunUntil([&] { return !heard.Closes.empty(); }));
    ASSERT_EQ(heard.Events.size(), 2U);
    EXPECT_TRUE(heard.Events[0].starts_with("error: "));
    // No close frame came, so the code is supplied on the client's side.
    EXPECT_EQ(heard.Closes[0].Code, 1006);
    EXPECT_FALSE(heard.Closes[0].Clean);
}

TEST_F(WebSocketTest, FailedConnectsThrowWithoutTheUrlAndRaiseNothing)
{
    server.RefuseHandshakes(403);
    WebSocket refused(server.Url("/signal?token=secret"));
    heard.Listen(refused);
    const auto refusal = ConnectError(refused);
    EXPECT_EQ(refusal, "HTTP/1.1 403 Refused");
    EXPECT_EQ(refused.CurrentState(), WebSocket::State::Closed);

    int port = 0;
    const int unused = testing_support::ListenOnLoopback(port);
    // Closing the listener leaves a port number that was valid a moment ago, so the connect is
    // refused at once instead of waiting for a timeout.
    close(unused); // nothing listens there now
    WebSocket unreachable("ws://127.0.0.1:" + std::to_string(port) + "/signal?token=secret");
    const auto unreachableError = ConnectError(unreachable);
    EXPECT_NE(unreachableError, "(connected)");
    // Error texts tend to end up in logs, and the query carries a token.
    EXPECT_EQ(unreachableError.find("token"), std::string::npos) << unreachableError;

    WebSocket wrongScheme("http://127.0.0.1:1/");
    EXPECT_EQ(ConnectError(wrongScheme), "a WebSocket URL starts with ws:// or wss://");
    WebSocket twice(server.Url());
    // Zero lets handshakes succeed again; otherwise the first connect below would throw the 403.
    server.RefuseHandshakes(0);
    Await(twice.Connect());
    EXPECT_EQ(ConnectError(twice), "a WebSocket connects only once");

    Step(0.1, 5);
    // The recorder follows the refused socket, whose failure came through the exception and not
    // also as an error or close event.
    EXPECT_TRUE(heard.Events.empty());
}

TEST_F(WebSocketTest, DisposingWhileConnectingReturnsAtOnceAndFailsTheConnect)
{
    server.HoldHandshakes(true);
    WebSocket socket(server.Url());
    heard.Listen(socket);
    bool failed = false;
    // The lambda captures nothing and takes its references as parameters, because parameters live
    // in the coroutine's frame while captures would die with the temporary lambda at the first
    // suspension.
    Spawn([](WebSocket& connecting, bool& out) -> Task<> {
        try {
            co_await connecting.Connect();
        } catch (const WebSocketError&) {
            out = true;
        }
    }(socket, failed));
    // Waits until the request has reached the server, so that Dispose lands in the middle of the
    // handshake.
    ASSERT_TRUE(RunUntil([&] { return server.Handshakes() == 1; }));

    const auto started = std::chrono::steady_clock::now();
    socket.Dispose();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));
    ASSERT_TRUE(RunUntil([&] { return failed; }));
    EXPECT_TRUE(heard.Events.empty());
    // The held handshake never finished, so there is no peer to be found.
    EXPECT_EQ(server.WaitForPeer(0, 0.1), nullptr);
}

TEST_F(WebSocketTest, DisposeClosesPolitelyAndCutsAServerThatNeverAnswersWithinTheBound)
{
    server.IgnoreCloses(true);
    const auto socket = Open();
    const auto started = std::chrono::steady_clock::now();
    // The 0.3 bounds the wait for the server's answer, not this call: Dispose returns at once and
    // the closing goes on behind it.
    socket->Dispose(0.3);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(50));

    ASSERT_TRUE(peer->WaitForClientClose());
    EXPECT_EQ(peer->ClientCloseCode(), 1000);
    ASSERT_TRUE(peer->WaitForEnd(3));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
    Step(0.1, 5);
    // A disposed socket stays silent, even though its connection was cut without an answer.
    EXPECT_TRUE(heard.Events.empty());
}

TEST_F(WebSocketTest, AListenerMayDestroyTheSocketInsideAnEvent)
{
    auto socket = Open();
    // Destroys the socket, and this very event, while the event is being raised. The recorder
    // subscribed earlier, so it still notes the first message; the second must then reach nobody.
    socket->OnMessage.Subscribe([&](const WebSocketMessage&) { socket.reset(); });
    peer->SendText("first");
    peer->SendText("second");
    ASSERT_TRUE(RunUntil([&] { return socket == nullptr; }));
    ASSERT_TRUE(peer->WaitForClientClose());
    Step(0.1, 5);
    EXPECT_EQ(heard.Messages.size(), 1U);
}

TEST_F(WebSocketTest, ListenersEndOnTheMainThreadThoughTheTransportLetsGoLast)
{
    // Records the thread its destructor runs on. It cannot be copied and is held through a shared
    // pointer, so copies of the callback share one witness and it ends once.
    struct Witness {
        explicit Witness(std::atomic<std::thread::id>* endedOn)
            : EndedOn(endedOn)
        {
        }
        Witness(const Witness&) = delete;
        Witness& operator=(const Witness&) = delete;
        ~Witness() { EndedOn->store(std::this_thread::get_id()); }
        std::atomic<std::thread::id>* EndedOn;
    };
    // Starts as the id of no thread, which the wait below reads as "not ended yet".
    std::atomic<std::thread::id> endedOn;
    {
        const auto socket = Open();
        socket->OnMessage.Subscribe([witness = std::make_shared<Witness>(&endedOn)](const WebSocketMessage&) {});
    }
    // The connection must be over before the engine runs, so the listeners are released with the
    // transport already done.
    ASSERT_TRUE(peer->WaitForEnd());
    ASSERT_TRUE(RunUntil([&] { return endedOn.load() != std::thread::id(); }));
    EXPECT_EQ(endedOn.load(), std::this_thread::get_id());
}

class SecureWebSocketTest : public EngineFixture {
protected:
    TestCertificate certificate = TestCertificate::Make();
    // Takes the certificate's address, so the certificate has to be declared first: it is then
    // built before the server and destroyed after it.
    TestWebSocketServer server{&certificate};
};

TEST_F(SecureWebSocketTest, ATrustedCertificateConnectsAndAnUntrustedOneIsRefused)
{
    // Has to come before the variable is set, while the certificate is still unknown to the
    // client.
    WebSocket untrusted(server.Url("/signal"));
    try {
        Await(untrusted.Connect());
        ADD_FAILURE() << "a certificate that nobody trusts was accepted";
    } catch (const WebSocketError& error) {
        EXPECT_NE(std::string(error.what()).find("certificate"), std::string::npos) << error.what();
    }

    // OpenSSL takes its trusted roots from the file this variable names, so the server's own
    // certificate becomes a root for the next connection.
    Env::Set("SSL_CERT_FILE", certificate.WriteCertificate(DataDir).string());
    WebSocket trusted(server.Url("/signal"));
    std::vector<std::string> received;
    trusted.OnMessage.Subscribe([&](const WebSocketMessage& message) { received.push_back(message.Data); });
    Await(trusted.Connect());
    // The refused client never completed a handshake, so the trusted one is peer 0.
    const auto peer = server.WaitForPeer(0);
    ASSERT_NE(peer, nullptr);
    EXPECT_TRUE(trusted.SendText("over tls"));
    ASSERT_TRUE(peer->WaitForMessages(1));
    EXPECT_EQ(peer->Messages()[0].Data, "over tls");
    peer->SendText("back");
    ASSERT_TRUE(RunUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received[0], "back");
}

} // namespace
