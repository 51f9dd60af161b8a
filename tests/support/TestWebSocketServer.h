#pragma once

#include "support/TestHttpServer.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testing_support {

struct TestCertificate;

struct TestWebSocketMessage {
    /// 1 for text, 2 for binary.
    int Opcode = 1;
    std::string Data;
};

/// One frame as the server puts it on the wire, so that a test can split a message into fragments: the first
/// carries the message's opcode, the others 0, and only the last is final.
struct TestWebSocketFrame {
    int Opcode = 1;
    std::string Payload;
    bool Final = true;
};

/// One client connection as the server sees it. Sends go out on the connection's own thread, in order.
class TestWebSocketPeer {
public:
    /// The client's opening request: its target (path and query) and headers.
    TestHttpRequest Handshake;

    void SendText(std::string_view text);
    void SendBinary(std::string_view bytes);
    void SendFrames(const std::vector<TestWebSocketFrame>& frames);
    /// A close frame with this code and reason, or without any code when `code` is 0.
    void SendClose(int code, std::string_view reason = {});
    /// Ends the connection without a close frame, as a crashed server would.
    void Hangup();

    /// The client's text and binary messages, fragments joined, in order; pings and closes are not among them.
    std::vector<TestWebSocketMessage> Messages() const;
    bool WaitForMessages(std::size_t count, double seconds = 10) const;
    /// The code of the client's close frame (1005 when it carried none); none before one came.
    std::optional<int> ClientCloseCode() const;
    bool WaitForClientClose(double seconds = 10) const;
    /// The connection is gone, whichever side ended it.
    bool WaitForEnd(double seconds = 10) const;

private:
    friend class TestWebSocketServer;
    void Queue(std::string bytes);
    void MarkEnded();

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<TestWebSocketMessage> _messages;
    std::optional<int> _closeCode;
    bool _ended = false;
    std::vector<std::string> _outbox;
    bool _hangup = false;
    int _wakeRead = -1;
    int _wakeWrite = -1;
};

/// A WebSocket server on 127.0.0.1 and an ephemeral port, for tests: plain, or TLS with a test certificate. It
/// accepts every handshake unless told otherwise, answers pings, and answers a client's close frame with one of
/// its own and the end of the connection. Each connection has a thread of its own; the destructor ends them all.
class TestWebSocketServer {
public:
    explicit TestWebSocketServer(const TestCertificate* tls = nullptr);
    ~TestWebSocketServer();
    TestWebSocketServer(const TestWebSocketServer&) = delete;
    TestWebSocketServer& operator=(const TestWebSocketServer&) = delete;

    int Port() const { return _port; }
    /// "ws://127.0.0.1:PORT" (or wss://) followed by the target, which starts with "/".
    std::string Url(std::string_view target = "/") const;

    /// Later handshakes are answered with this status instead of being accepted; 0 accepts them again.
    void RefuseHandshakes(int status);
    /// Later handshakes get no answer at all; the connection stays open until the client gives up.
    void HoldHandshakes(bool hold);
    /// A client's close frame goes unanswered and its connection stays open.
    void IgnoreCloses(bool ignore);

    /// The peer of the `index`-th accepted handshake, waiting for it; none when `seconds` pass first.
    std::shared_ptr<TestWebSocketPeer> WaitForPeer(std::size_t index = 0, double seconds = 10) const;
    /// Opening requests read so far, accepted or not.
    std::size_t Handshakes() const;

private:
    struct Connection;

    void AcceptLoop();
    void Serve(int socket);
    bool Answer(Connection& connection, const TestHttpRequest& request);
    void Converse(Connection& connection, TestWebSocketPeer& peer);
    bool Handle(Connection& connection, TestWebSocketPeer& peer, int opcode, std::string payload, std::string& message,
                int& messageOpcode);

    std::shared_ptr<void> _tls;

    int _listener = -1;
    int _wakeRead = -1;
    int _wakeWrite = -1;
    int _port = 0;

    mutable std::mutex _mutex;
    mutable std::condition_variable _changed;
    std::vector<std::shared_ptr<TestWebSocketPeer>> _peers;
    std::vector<int> _sockets;
    std::size_t _handshakes = 0;
    int _refuseStatus = 0;
    bool _hold = false;
    bool _ignoreCloses = false;
    std::vector<std::thread> _threads;

    std::thread _acceptor;
};

} // namespace testing_support
