/*
 * Accepts WebSocket clients on loopback, does the opening handshake by hand and exchanges frames,
 * with a thread for each connection. Serve reads the HTTP head, Answer holds, refuses or upgrades
 * it, and Converse turns incoming frames into messages on a TestWebSocketPeer. Test threads send
 * through that peer: they queue bytes under its lock and write to its wake pipe, and the
 * connection's thread does the sending, so one thread alone uses the TLS object. The server's lock
 * guards its settings, peers and sockets, while each peer has a lock of its own.
 */
#include "support/TestWebSocketServer.h"

#include "support/TestCertificate.h"

#include <array>
#include <chrono>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {

constexpr std::size_t MaxHeadBytes = 64 * 1024;
constexpr std::size_t ReadBytes = 16 * 1024;
constexpr std::string_view AcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr int OpContinuation = 0;
constexpr int OpClose = 8;
constexpr int OpPing = 9;
constexpr int OpPong = 10;
// Recorded when a close frame's payload is too short to hold a code.
constexpr int NoStatus = 1005;
constexpr unsigned FinalBit = 0x80;
constexpr unsigned MaskBit = 0x80;
constexpr unsigned OpcodeBits = 0x0F;
constexpr unsigned LengthBits = 0x7F;
// Lengths up to 125 stand in the second byte itself; 126 and 127 say that a length of 2 or 8 bytes
// follows.
constexpr unsigned Length16 = 126;
constexpr unsigned Length64 = 127;
constexpr int HandshakeTimeoutSeconds = 10;

std::chrono::duration<double> Seconds(double seconds)
{
    return std::chrono::duration<double>(seconds);
}

// Shows the client that its handshake was understood: the SHA-1 of its key joined with a fixed
// GUID, in base64.
std::string AcceptKey(const std::string& key)
{
    const std::string joined = key + std::string(AcceptGuid);
    std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
    SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest.data());
    // Base64 makes 4 characters of each started group of 3 bytes, so the 20 digest bytes need 4 *
    // 7 = 28, plus one for the terminator that EVP_EncodeBlock writes and does not count.
    std::array<unsigned char, 4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1> encoded{};
    const int length = EVP_EncodeBlock(encoded.data(), digest.data(), SHA_DIGEST_LENGTH);
    return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length));
}

/// A server frame: never masked.
std::string Frame(int opcode, std::string_view payload, bool final = true)
{
    std::string out;
    // A whole text frame starts with 0x81, the first fragment of a longer text with 0x01.
    out += static_cast<char>((final ? FinalBit : 0) | static_cast<unsigned>(opcode));
    const std::size_t size = payload.size();
    if (size < Length16) {
        out += static_cast<char>(size);
    } else if (size <= 0xFFFF) {
        // Longer lengths go out with the high byte first: 300 bytes give 126, then 0x01 and 0x2C.
        out += static_cast<char>(Length16);
        out += static_cast<char>(size >> 8);
        out += static_cast<char>(size & 0xFF);
    } else {
        out += static_cast<char>(Length64);
        for (int shift = 56; shift >= 0; shift -= 8)
            out += static_cast<char>((size >> shift) & 0xFF);
    }
    out += payload;
    return out;
}

// Code 0 gives an empty payload and drops the reason as well. Code 1000 becomes the bytes 0x03 and
// 0xE8.
std::string ClosePayload(int code, std::string_view reason)
{
    if (code == 0)
        return "";
    std::string payload;
    payload += static_cast<char>(code >> 8);
    payload += static_cast<char>(code & 0xFF);
    payload += reason;
    return payload;
}

struct ParsedFrame {
    bool Final = true;
    int Opcode = 0;
    std::string Payload;
};

/// One whole client frame from the front of the buffer, unmasked; none until all of it has arrived.
std::optional<ParsedFrame> TakeFrame(std::string& buffer)
{
    // Where char is signed, a byte such as 0xFE would come out negative and spoil the masks and
    // shifts below.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(buffer[at]); };
    // Nothing leaves the buffer until the frame is whole, so the caller can read more and simply
    // try again.
    if (buffer.size() < 2)
        return std::nullopt;
    ParsedFrame frame;
    frame.Final = (byte(0) & FinalBit) != 0;
    frame.Opcode = static_cast<int>(byte(0) & OpcodeBits);
    const bool masked = (byte(1) & MaskBit) != 0;
    std::uint64_t length = byte(1) & LengthBits;
    std::size_t at = 2;
    // A masked payload of 300 bytes has 126 as its length here, so extra is 2, the mask starts at
    // byte 4 and the payload at byte 8.
    const std::size_t extra = length == Length16 ? 2 : length == Length64 ? 8 : 0;
    if (buffer.size() < at + extra)
        return std::nullopt;
    if (extra > 0) {
        length = 0;
        for (std::size_t i = 0; i < extra; ++i)
            length = (length << 8) | byte(at + i);
        at += extra;
    }
    const std::size_t maskAt = at;
    at += masked ? 4 : 0;
    if (buffer.size() < at + length)
        return std::nullopt;
    frame.Payload = buffer.substr(at, length);
    // The four mask bytes are used in turn and read straight from the buffer, so this has to come
    // before the erase.
    if (masked)
        for (std::size_t i = 0; i < frame.Payload.size(); ++i)
            frame.Payload[i] = static_cast<char>(frame.Payload[i] ^ buffer[maskAt + i % 4]);
    buffer.erase(0, at + length);
    return frame;
}

} // namespace

/// One socket, with TLS over it or not. Used by its connection's thread only.
struct TestWebSocketServer::Connection {
    int Socket = -1;
    SSL* Tls = nullptr;
    std::string Buffer;

    // Has to run before Serve closes the socket, which SSL_shutdown still writes to.
    ~Connection()
    {
        if (Tls) {
            SSL_shutdown(Tls);
            SSL_free(Tls);
        }
    }

    bool Pending() const { return Tls && SSL_pending(Tls) > 0; }

    bool ReadMore()
    {
        std::array<char, ReadBytes> chunk{};
        const auto received = Tls ? SSL_read(Tls, chunk.data(), static_cast<int>(chunk.size()))
                                  : recv(Socket, chunk.data(), chunk.size(), 0);
        if (received <= 0)
            return false;
        Buffer.append(chunk.data(), static_cast<std::size_t>(received));
        return true;
    }

    // Blocks until the data is taken. The server's destructor ends such a wait by shutting the
    // socket down.
    bool Write(std::string_view data) const
    {
        while (!data.empty()) {
            const auto sent = Tls ? SSL_write(Tls, data.data(), static_cast<int>(data.size()))
                                  : send(Socket, data.data(), data.size(), MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }
};

void TestWebSocketPeer::SendText(std::string_view text)
{
    Queue(Frame(1, text));
}

void TestWebSocketPeer::SendBinary(std::string_view bytes)
{
    Queue(Frame(2, bytes));
}

// All the frames form one queue entry, so nothing else can be sent between them. Opcodes and final
// bits go out as given, which lets a test send fragments or odd sequences.
void TestWebSocketPeer::SendFrames(const std::vector<TestWebSocketFrame>& frames)
{
    std::string bytes;
    for (const auto& frame : frames)
        bytes += Frame(frame.Opcode, frame.Payload, frame.Final);
    Queue(std::move(bytes));
}

void TestWebSocketPeer::SendClose(int code, std::string_view reason)
{
    // This only queues the frame; the connection goes on reading, and ends for instance when the
    // client's own close arrives.
    Queue(Frame(OpClose, ClosePayload(code, reason)));
}

// Ends the connection without a close frame. Frames queued earlier are still sent, because
// Converse writes the outbox before it acts on the flag.
void TestWebSocketPeer::Hangup()
{
    {
        std::lock_guard lock(_mutex);
        _hangup = true;
    }
    [[maybe_unused]] const auto written = write(_wakeWrite, "h", 1);
}

// The bytes are stored before the pipe is written. The other way round, the thread could use up
// the wake, find nothing and leave them waiting.
void TestWebSocketPeer::Queue(std::string bytes)
{
    {
        std::lock_guard lock(_mutex);
        _outbox.push_back(std::move(bytes));
    }
    [[maybe_unused]] const auto written = write(_wakeWrite, "s", 1);
}

std::vector<TestWebSocketMessage> TestWebSocketPeer::Messages() const
{
    std::lock_guard lock(_mutex);
    return _messages;
}

bool TestWebSocketPeer::WaitForMessages(std::size_t count, double seconds) const
{
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, Seconds(seconds), [&] { return _messages.size() >= count; });
}

std::optional<int> TestWebSocketPeer::ClientCloseCode() const
{
    std::lock_guard lock(_mutex);
    return _closeCode;
}

bool TestWebSocketPeer::WaitForClientClose(double seconds) const
{
    std::unique_lock lock(_mutex);
    // A close frame without a code satisfies this too, since NoStatus is recorded for it.
    return _changed.wait_for(lock, Seconds(seconds), [&] { return _closeCode.has_value(); });
}

bool TestWebSocketPeer::WaitForEnd(double seconds) const
{
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, Seconds(seconds), [&] { return _ended; });
}

// Called once Converse has returned, whichever side ended the connection.
void TestWebSocketPeer::MarkEnded()
{
    {
        std::lock_guard lock(_mutex);
        _ended = true;
    }
    _changed.notify_all();
}

TestWebSocketServer::TestWebSocketServer(const TestCertificate* tls)
{
    if (tls)
        _tls = tls->ServerContext();
    std::array<int, 2> wake{};
    if (pipe2(wake.data(), O_CLOEXEC) != 0)
        throw std::runtime_error("test WebSocket server: no pipe");
    _wakeRead = wake[0];
    _wakeWrite = wake[1];
    _listener = ListenOnLoopback(_port);
    _acceptor = std::thread([this] { AcceptLoop(); });
}

TestWebSocketServer::~TestWebSocketServer()
{
    // The pipe is never read, so once written it wakes every wait of every thread for good.
    [[maybe_unused]] const auto written = write(_wakeWrite, "x", 1);
    // With the acceptor gone, no socket or thread can be added behind the steps below.
    _acceptor.join();
    {
        std::lock_guard lock(_mutex);
        // Serve removes and closes a socket under this same lock, so each number in the list still
        // belongs to an open connection.
        for (const int socket : _sockets)
            shutdown(socket, SHUT_RDWR); // unblocks a TLS handshake that waits for the client
    }
    // The lock has been released by now. Each Serve takes it at its end, so joining while holding
    // it would deadlock.
    for (auto& thread : _threads)
        thread.join();
    close(_listener);
    close(_wakeRead);
    close(_wakeWrite);
}

std::string TestWebSocketServer::Url(std::string_view target) const
{
    return std::string(_tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(_port) + std::string(target);
}

// Applies to handshakes answered from now on; 0 goes back to accepting them.
void TestWebSocketServer::RefuseHandshakes(int status)
{
    std::lock_guard lock(_mutex);
    _refuseStatus = status;
}

// Read once for each handshake, so a client that is already held stays held until the server
// stops, even after this is turned off.
void TestWebSocketServer::HoldHandshakes(bool hold)
{
    std::lock_guard lock(_mutex);
    _hold = hold;
}

// Read when a close frame arrives, so it also affects connections that are already open.
void TestWebSocketServer::IgnoreCloses(bool ignore)
{
    std::lock_guard lock(_mutex);
    _ignoreCloses = ignore;
}

// The index counts upgraded connections from 0; refused and held ones get no peer. Peers stay in
// the list after they end, so an index keeps its meaning.
std::shared_ptr<TestWebSocketPeer> TestWebSocketServer::WaitForPeer(std::size_t index, double seconds) const
{
    std::unique_lock lock(_mutex);
    if (!_changed.wait_for(lock, Seconds(seconds), [&] { return _peers.size() > index; }))
        return nullptr;
    return _peers[index];
}

// Counts each request whose head parsed, including those refused or held.
std::size_t TestWebSocketServer::Handshakes() const
{
    std::lock_guard lock(_mutex);
    return _handshakes;
}

void TestWebSocketServer::AcceptLoop()
{
    AcceptUntilWoken(_listener, _wakeRead, [this](int socket) {
        // The socket is listed and its thread started under one lock, so Serve cannot try to
        // remove it before it is there.
        std::lock_guard lock(_mutex);
        _sockets.push_back(socket);
        _threads.emplace_back([this, socket] { Serve(socket); });
    });
}

void TestWebSocketServer::Serve(int socket)
{
    // Bounds each blocking receive, so a client that falls silent during the handshake gives up
    // its thread. An idle WebSocket waits in poll, where this limit does not apply.
    const timeval timeout{HandshakeTimeoutSeconds, 0};
    setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    {
        Connection connection;
        connection.Socket = socket;
        if (_tls) {
            connection.Tls = SSL_new(static_cast<SSL_CTX*>(_tls.get()));
            SSL_set_fd(connection.Tls, socket);
        }
        if (!connection.Tls || SSL_accept(connection.Tls) == 1) {
            std::size_t headEnd = 0;
            bool complete = true;
            // Stops when the head is whole, or when it grows too long or no more can be read; in
            // those last two cases headEnd is npos and must not be used.
            while (complete && (headEnd = connection.Buffer.find("\r\n\r\n")) == std::string::npos)
                complete = connection.Buffer.size() < MaxHeadBytes && connection.ReadMore();
            TestHttpRequest request;
            if (complete && ParseTestHttpHead(std::string_view(connection.Buffer).substr(0, headEnd), request)) {
                // Frames that came right behind the head stay in the buffer, and Converse looks
                // there before it polls.
                connection.Buffer.erase(0, headEnd + 4);
                Answer(connection, request);
            }
        }
        ERR_clear_error();
    }
    // Removing and closing under one lock keeps the destructor from shutting down a number that
    // the system has given to another file.
    std::lock_guard lock(_mutex);
    std::erase(_sockets, socket);
    close(socket);
}

bool TestWebSocketServer::Answer(Connection& connection, const TestHttpRequest& request)
{
    int refuse = 0;
    bool hold = false;
    {
        // The settings are copied together, so a change made meanwhile does not affect this
        // handshake and the lock is free during the writes.
        std::lock_guard lock(_mutex);
        ++_handshakes;
        refuse = _refuseStatus;
        hold = _hold;
    }
    _changed.notify_all();
    // Holding wins over refusing. The server's pipe becomes readable only when it stops, so until
    // then the client has an open connection and no answer.
    if (hold) {
        pollfd wake{_wakeRead, POLLIN, 0};
        poll(&wake, 1, -1);
        return false;
    }
    if (refuse != 0)
        return connection.Write("HTTP/1.1 " + std::to_string(refuse)
                                + " Refused\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

    const std::string response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                 "Sec-WebSocket-Accept: "
                                 + AcceptKey(request.Header("Sec-WebSocket-Key").value_or("")) + "\r\n\r\n";
    if (!connection.Write(response))
        return false;

    // Shared with the test, which can still read the messages after the connection has ended.
    auto peer = std::make_shared<TestWebSocketPeer>();
    peer->Handshake = request;
    std::array<int, 2> wake{};
    if (pipe2(wake.data(), O_CLOEXEC) != 0)
        return false;
    // The pipe is in place before the peer is published, so a test thread that obtains the peer
    // can wake this connection at once.
    peer->_wakeRead = wake[0];
    peer->_wakeWrite = wake[1];
    {
        std::lock_guard lock(_mutex);
        _peers.push_back(peer);
    }
    _changed.notify_all();
    Converse(connection, *peer);
    peer->MarkEnded();
    close(peer->_wakeRead);
    close(peer->_wakeWrite);
    peer->_wakeRead = peer->_wakeWrite = -1;
    return true;
}

void TestWebSocketServer::Converse(Connection& connection, TestWebSocketPeer& peer)
{
    // The message being assembled and its opcode outlive a single frame, since fragments can
    // arrive in separate reads.
    std::string message;
    int messageOpcode = 1;
    for (;;) {
        // Frames already in the buffer are all handled before the wait, because poll cannot see
        // bytes that have been read.
        while (auto frame = TakeFrame(connection.Buffer)) {
            // Control frames have opcodes from 8 up and end no message. Text "Hel" without the
            // final bit, a ping, then a final continuation "lo" give one message "Hello" with
            // opcode 1.
            const bool endsMessage = frame->Final && frame->Opcode <= 2;
            if (!Handle(connection, peer, frame->Opcode, std::move(frame->Payload), message, messageOpcode))
                return;
            if (!endsMessage)
                continue;
            {
                std::lock_guard lock(peer._mutex);
                peer._messages.push_back({messageOpcode, std::exchange(message, {})});
            }
            peer._changed.notify_all();
        }

        std::array<pollfd, 3> waits{
            {{connection.Socket, POLLIN, 0}, {peer._wakeRead, POLLIN, 0}, {_wakeRead, POLLIN, 0}}};
        // When TLS holds decrypted data the poll is skipped and revents stay 0, so the read below
        // runs at once and a wake is noticed on a later pass.
        if (!connection.Pending() && poll(waits.data(), waits.size(), -1) < 0)
            return;
        if (waits[2].revents != 0)
            return;
        if (waits[1].revents != 0) {
            // Several wakes may have piled up. Any beyond 64 make the next poll return at once and
            // find an empty outbox, which does no harm.
            std::array<char, 64> drain{};
            [[maybe_unused]] const auto drained = read(peer._wakeRead, drain.data(), drain.size());
            std::vector<std::string> outbox;
            bool hangup = false;
            {
                std::lock_guard lock(peer._mutex);
                // The swap takes the whole queue at once, so the writes run without the lock and a
                // slow client does not block a test that calls SendText.
                outbox.swap(peer._outbox);
                hangup = peer._hangup;
            }
            for (const auto& bytes : outbox)
                if (!connection.Write(bytes))
                    return;
            if (hangup)
                return;
        }
        // Errors and hangups set revents as well, and the failing read then ends the connection.
        if ((connection.Pending() || waits[0].revents != 0) && !connection.ReadMore())
            return;
    }
}

// False ends the connection. The last two parameters are the message that Converse is assembling;
// control frames leave them alone.
bool TestWebSocketServer::Handle(Connection& connection, TestWebSocketPeer& peer, int opcode, std::string payload,
                                 std::string& message, int& messageOpcode)
{
    switch (opcode) {
    case OpPing:
        return connection.Write(Frame(OpPong, payload));
    case OpPong:
        return true;
    case OpClose: {
        // The bytes 0x03 and 0xE8 give 3 * 256 + 232 = 1000. The casts keep a byte above 0x7F from
        // turning negative.
        const int code = payload.size() >= 2
                             ? (static_cast<unsigned char>(payload[0]) << 8) | static_cast<unsigned char>(payload[1])
                             : NoStatus;
        {
            std::lock_guard lock(peer._mutex);
            peer._closeCode = code;
        }
        peer._changed.notify_all();
        bool ignore = false;
        {
            std::lock_guard lock(_mutex);
            ignore = _ignoreCloses;
        }
        // The client gets no close frame back, and the connection stays open and keeps reading.
        if (ignore)
            return true;
        // Echoes the code without the reason; an empty payload gives an empty close frame.
        connection.Write(Frame(OpClose, payload.substr(0, 2)));
        return false;
    }
    case OpContinuation:
        message += payload;
        return true;
    default:
        // Remembered because continuation frames carry opcode 0, while the finished message has to
        // report the kind it began with.
        messageOpcode = opcode;
        // A new data frame replaces whatever was left of an unfinished message.
        message = std::move(payload);
        return true;
    }
}

} // namespace testing_support
