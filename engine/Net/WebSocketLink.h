#pragma once

#include "Net/HttpTransfer.h"
#include "Net/WebSocket.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

struct _GCancellable;
struct _GSource;
struct _SoupMessage;
struct _SoupSession;
struct _SoupWebsocketConnection;

namespace engine {

class GlibContextThread;
class PostQueue;
class WebSocketLinks;
struct WebSocketConnectTicket;

/// What the main thread's handle and the events it has been told of share. Main thread only; the transport
/// holds it just to hand it back through posted work.
struct WebSocket::Shared {
    /// Cleared by `Dispose`: events posted after it are dropped.
    bool Live = true;
    State Current = State::Idle;
    WebSocketClose Closed;
    std::shared_ptr<Completion<bool>> Opening;

    Event<const WebSocketMessage&> OnMessage;
    Event<const std::string&> OnError;
    Event<const WebSocketClose&> OnClosed;

    std::uint64_t LinkId = 0;
    std::weak_ptr<PostQueue> Queue;
    std::shared_ptr<GlibContextThread> Loop;
    std::weak_ptr<WebSocketLinks> Links;
};

/// Everything one connection needs to start, gathered on the main thread where the environment lives.
struct WebSocketDial {
    /// The handshake's http:// or https:// form.
    std::string Url;
    HttpRoute Route;
    WebSocketOptions Options;
    std::weak_ptr<PostQueue> Queue;
    std::shared_ptr<WebSocket::Shared> Shared;
};

/// One connection on the GLib context thread: its session, its handshake and, once open, the connection with its
/// signal handlers. Lives on that thread only and tells the main thread what happens through posted work.
class WebSocketLink {
public:
    WebSocketLink(WebSocketLinks& owner, std::uint64_t id, WebSocketDial dial);
    ~WebSocketLink();
    WebSocketLink(const WebSocketLink&) = delete;
    WebSocketLink& operator=(const WebSocketLink&) = delete;

    void Start();
    void Send(WebSocketMessage::Type type, const std::string& data);
    void Close(int code, const std::string& reason);
    void Dispose(double boundSeconds);
    /// Cuts everything at once, for the end of the context.
    void Drop();
    bool Connecting() const { return _cancellable != nullptr; }

private:
    friend struct WebSocketLinkCallbacks;

    void FinishConnect(_SoupWebsocketConnection* connection, std::string error, bool cancelled);
    void Receive(int type, std::string data) const;
    void Fail(std::string error);
    void Ended();
    void BoundPassed();
    void Adopt(_SoupWebsocketConnection* connection);
    void Post(std::function<void(WebSocket::Shared&)> work) const;
    void PostFailedConnect(std::string error) const;
    std::string HandshakeRefusal() const;
    void StartBound();
    void CutConnection();
    void Forget();

    WebSocketLinks& _owner;
    std::uint64_t _id;
    WebSocketDial _dial;

    _SoupSession* _session = nullptr;
    _SoupMessage* _handshake = nullptr;
    _GCancellable* _cancellable = nullptr;
    _SoupWebsocketConnection* _connection = nullptr;
    _GSource* _bound = nullptr;
    WebSocketConnectTicket* _ticket = nullptr;

    double _boundSeconds = WebSocket::DefaultDisposeBoundSeconds;
    bool _disposing = false;
    bool _closeRequested = false;
    bool _failed = false;
};

/// The connections of one running context, on its GLib context thread. Every member runs on that thread.
class WebSocketLinks {
public:
    WebSocketLinks() = default;
    ~WebSocketLinks() = default;
    WebSocketLinks(const WebSocketLinks&) = delete;
    WebSocketLinks& operator=(const WebSocketLinks&) = delete;

    void Open(std::uint64_t id, WebSocketDial dial);
    /// None once the link has ended.
    WebSocketLink* Find(std::uint64_t id);
    /// Frees the link on a later turn, never under one of its own callbacks.
    void Forget(std::uint64_t id);
    /// Cancels and frees every link, for the end of the context.
    void DropAll();

    std::shared_ptr<GlibContextThread> Loop;
    std::weak_ptr<WebSocketLinks> Self;

private:
    std::map<std::uint64_t, std::unique_ptr<WebSocketLink>> _links;
    bool _dropping = false;
};

} // namespace engine
