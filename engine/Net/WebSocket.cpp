/*
 * Gives the main thread a handle on a WebSocket whose traffic runs on a GLib context thread.
 * `Connect` fills the state block behind the handle and passes a dial to the loop; sending,
 * closing and disposing check that state first and then post a closure that looks the link up by
 * its id. Those closures hold the link table weakly, so one that runs after its link has gone does
 * nothing. A service in the context's slot owns the table and drops the links when it ends.
 */
#include "Net/WebSocket.h"

#include "Core/Context.h"
#include "Core/PostQueue.h"
#include "Core/Text.h"
#include "Net/GlibContextThread.h"
#include "Net/WebSocketLink.h"

#include <glib.h>
#include <optional>

namespace engine {

namespace {

/// The close codes an endpoint may send: the protocol's own, and those left to libraries and applications.
bool SendableCloseCode(int code)
{
    constexpr int Normal = 1000;
    constexpr int LastProtocolCode = 1014;
    constexpr int NoStatus = 1005;
    constexpr int Abnormal = 1006;
    constexpr int TlsFailure = 1015;
    constexpr int FirstPrivate = 3000;
    constexpr int LastPrivate = 4999;
    if (code >= FirstPrivate && code <= LastPrivate)
        return true;
    return code >= Normal && code <= LastProtocolCode && code != NoStatus && code != Abnormal && code != TlsFailure;
}

/// The handshake's URL: ws:// as http://, wss:// as https://; none for any other scheme.
std::optional<std::string> HandshakeUrl(const std::string& url)
{
    const auto lower = ToLowerAscii(url.substr(0, url.find(':') + 1));
    if (lower == "ws:")
        return "http:" + url.substr(lower.size());
    if (lower == "wss:")
        return "https:" + url.substr(lower.size());
    return std::nullopt;
}

Task<> AwaitOpen(std::shared_ptr<Completion<bool>> opening)
{
    co_await *opening;
}

Task<> Refuse(std::string reason)
{
    throw WebSocketError(reason);
    // Never reached, but it makes this a coroutine, so that the error goes to whoever awaits the
    // task and not straight out of `Connect`.
    co_return;
}

/// The connections of the running context. The GLib context thread is taken first, so that it outlives them.
struct WebSocketService {
    std::shared_ptr<GlibContextThread> Loop = GlibContextThread::Get();
    std::shared_ptr<WebSocketLinks> Links = std::make_shared<WebSocketLinks>();
    std::uint64_t NextId = 1;

    WebSocketService()
    {
        Links->Loop = Loop;
        Links->Self = Links;
    }
    ~WebSocketService()
    {
        // Waits, so that the links are dropped on the loop's thread before `Links` and `Loop` are
        // released.
        Loop->InvokeAndWait([links = Links] { links->DropAll(); });
    }
    WebSocketService(const WebSocketService&) = delete;
    WebSocketService& operator=(const WebSocketService&) = delete;
};

} // namespace

WebSocket::WebSocket(std::string url, WebSocketOptions options)
    : _shared(std::make_shared<Shared>())
    , OnMessage(_shared->OnMessage)
    , OnError(_shared->OnError)
    , OnClosed(_shared->OnClosed)
    , _url(std::move(url))
    , _options(options)
{
}

WebSocket::~WebSocket()
{
    Dispose();
}

Task<> WebSocket::Connect()
{
    Shared& shared = *_shared;
    if (!shared.Live || shared.Current != State::Idle)
        return Refuse("a WebSocket connects only once");
    const auto handshakeUrl = HandshakeUrl(_url);
    if (!handshakeUrl)
        return Refuse("a WebSocket URL starts with ws:// or wss://");

    auto& service = Context::Current().Slot<WebSocketService>();
    shared.LinkId = service.NextId++;
    shared.Queue = MainThread::Queue();
    shared.Loop = service.Loop;
    shared.Links = service.Links;
    shared.Current = State::Connecting;
    shared.Opening = std::make_shared<Completion<bool>>();

    WebSocketDial dial{*handshakeUrl, HttpRoute::FromEnvironment(*handshakeUrl), _options, shared.Queue, _shared};
    shared.Loop->Invoke([links = service.Links, id = shared.LinkId, dial = std::move(dial)]() mutable {
        links->Open(id, std::move(dial));
    });
    // `Connect` itself is no coroutine: the dial is already queued when it returns, whatever
    // becomes of the task.
    return AwaitOpen(shared.Opening);
}

bool WebSocket::SendText(std::string_view text)
{
    // GLib's check also fails on a zero byte, so text that holds one is not sent.
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
        return false;
    return Send(WebSocketMessage::Type::Text, text);
}

bool WebSocket::SendBinary(std::string_view bytes)
{
    return Send(WebSocketMessage::Type::Binary, bytes);
}

bool WebSocket::Send(WebSocketMessage::Type type, std::string_view data)
{
    const Shared& shared = *_shared;
    if (!shared.Live || shared.Current != State::Open)
        return false;
    // The bytes are copied, as the caller's view may be gone when the loop runs this. True means
    // queued, not delivered.
    shared.Loop->Invoke([links = shared.Links, id = shared.LinkId, type, data = std::string(data)] {
        if (const auto alive = links.lock())
            if (auto* link = alive->Find(id))
                link->Send(type, data);
    });
    return true;
}

void WebSocket::Close(int code, std::string_view reason)
{
    // Checked before the state, so a bad code throws even on a closed socket.
    if (!SendableCloseCode(code))
        throw std::invalid_argument("a WebSocket cannot send that close code");
    Shared& shared = *_shared;
    if (!shared.Live || shared.Current != State::Open)
        return;
    // From here on `Send` returns false and a second `Close` does nothing.
    shared.Current = State::Closing;
    shared.Loop->Invoke([links = shared.Links, id = shared.LinkId, code, reason = std::string(reason)] {
        if (const auto alive = links.lock())
            if (auto* link = alive->Find(id))
                link->Close(code, reason);
    });
}

void WebSocket::Dispose(double boundSeconds)
{
    Shared& shared = *_shared;
    if (!shared.Live)
        return;
    shared.Live = false;
    const State was = std::exchange(shared.Current, State::Closed);
    // An idle socket never had its `Loop` set, so nothing may be posted to it.
    if (was == State::Idle || was == State::Closed)
        return;

    // Whoever awaits the connect hears of it on a later turn, not inside this call.
    if (auto opening = std::move(shared.Opening))
        if (const auto queue = shared.Queue.lock())
            queue->Post([opening] {
                opening->Fail(std::make_exception_ptr(WebSocketError("the WebSocket was disposed before it opened")));
            });
    shared.Loop->Invoke([links = shared.Links, id = shared.LinkId, boundSeconds] {
        if (const auto alive = links.lock())
            if (auto* link = alive->Find(id))
                link->Dispose(boundSeconds);
    });
}

WebSocket::State WebSocket::CurrentState() const
{
    return _shared->Current;
}

const WebSocketClose& WebSocket::CloseStatus() const
{
    return _shared->Closed;
}

} // namespace engine
