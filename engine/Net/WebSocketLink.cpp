/*
 * Runs client WebSocket connections with libsoup on the GLib context thread and reports their
 * events to the main thread. Opening a link starts a handshake; its callback adopts the
 * connection, whose signals then become messages, errors and a final close. Results travel one
 * way, as closures posted to the main thread's queue that touch the shared state there if it is
 * still live. A link ends by asking its owner to erase it on a later turn, so it outlives the
 * callback it is running in. At the end of the context the owner cuts all links and turns the loop
 * itself until cancelled handshakes have called back.
 */
#include "Net/WebSocketLink.h"

#include "Core/PostQueue.h"
#include "Net/GlibContextThread.h"
#include "Net/HttpStatusLine.h"

#include <chrono>
#include <fmt/format.h>
#include <libsoup/soup.h>
#include <thread>

namespace engine {

namespace {

constexpr double MillisecondsPerSecond = 1000;
/// How long the end of the context waits for cancelled handshakes to unwind before it lets them go.
constexpr double DropAllBoundSeconds = 2;
constexpr int SwitchingProtocols = 101;
/// What a connection that ended without any close frame reports, as the protocol names it.
constexpr int AbnormalClosure = 1006;

// Nulls the caller's pointer as well, so a second release of the same field does nothing.
template <class T>
void Unref(T*& object)
{
    if (object)
        g_object_unref(object);
    object = nullptr;
}

std::string HttpVersionText(SoupHTTPVersion version)
{
    switch (version) {
    case SOUP_HTTP_1_0:
        return "HTTP/1.0";
    case SOUP_HTTP_2_0:
        return "HTTP/2";
    default:
        return "HTTP/1.1";
    }
}

/// The hosts that no_proxy names, as the resolver takes them; none at all when it says "*".
std::vector<std::string> IgnoredHosts(const std::string& noProxy)
{
    std::vector<std::string> hosts;
    std::size_t start = 0;
    // The bound is inclusive and the last piece ends at size(), so the next start is size() + 1
    // and the loop stops. "a, b" has size 4: the pieces are [0,1) and [2,4), trimmed to "a" and
    // "b", and then start is 5.
    while (start <= noProxy.size()) {
        const auto end = std::min(noProxy.find(',', start), noProxy.size());
        auto host = noProxy.substr(start, end - start);
        // For a piece of blanks only, find_first_not_of gives npos and this erases everything;
        // below, npos + 1 wraps to 0, which is harmless on an empty string.
        host.erase(0, host.find_first_not_of(' '));
        host.erase(host.find_last_not_of(' ') + 1);
        if (!host.empty())
            hosts.push_back(host);
        start = end + 1;
    }
    return hosts;
}

/// The session's proxy as the context's environment says, or none for a direct connection.
GProxyResolver* ProxyResolver(const HttpRoute& route)
{
    if (route.Proxy.empty() || route.NoProxy == "*")
        return nullptr;
    // Must stay alive until the resolver is made, because the pointer array below points into
    // these strings.
    const auto hosts = IgnoredHosts(route.NoProxy);
    std::vector<const char*> pointers;
    for (const auto& host : hosts)
        pointers.push_back(host.c_str());
    // GLib finds the end of the array by this null.
    pointers.push_back(nullptr);
    return g_simple_proxy_resolver_new(route.Proxy.c_str(), const_cast<char**>(pointers.data()));
}

} // namespace

/// What a handshake calls back with. A link freed first (at the end of the context) clears it, and the late
/// callback then only frees what the handshake made.
struct WebSocketConnectTicket {
    WebSocketLink* Link = nullptr;
};

/// The GLib callbacks, with the exact signatures GLib calls them with.
struct WebSocketLinkCallbacks {
    static void Connected(GObject* source, GAsyncResult* result, gpointer data)
    {
        // Takes ownership of the ticket, so it is freed on every path, including the one where the
        // link is already gone.
        const std::unique_ptr<WebSocketConnectTicket> ticket(static_cast<WebSocketConnectTicket*>(data));
        GError* error = nullptr;
        SoupWebsocketConnection* connection =
            soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
        std::string text;
        bool cancelled = false;
        if (error) {
            cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            // Copied out because the message belongs to the error, which is freed next.
            text = error->message;
            g_error_free(error);
        }
        if (!ticket->Link) {
            Unref(connection);
            return;
        }
        // The ticket dies with this function. Were the link to keep its pointer, its destructor
        // would later write into freed memory.
        ticket->Link->_ticket = nullptr;
        ticket->Link->FinishConnect(connection, std::move(text), cancelled);
    }

    static void Message(SoupWebsocketConnection* /*connection*/, gint type, GBytes* message, gpointer self)
    {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(message, &size));
        // GLib may return null for an empty payload, which becomes an empty string. The bytes are
        // copied, since the message is read later on another thread.
        static_cast<WebSocketLink*>(self)->Receive(type, data ? std::string(data, size) : std::string());
    }

    static void Error(SoupWebsocketConnection* /*connection*/, GError* error, gpointer self)
    {
        static_cast<WebSocketLink*>(self)->Fail(error ? error->message : "the connection failed");
    }

    static void Closed(SoupWebsocketConnection* /*connection*/, gpointer self)
    {
        static_cast<WebSocketLink*>(self)->Ended();
    }

    static gboolean BoundPassed(gpointer self)
    {
        static_cast<WebSocketLink*>(self)->BoundPassed();
        // This removes the source from the context only; the link's own reference lasts until its
        // destructor.
        return G_SOURCE_REMOVE;
    }
};

WebSocketLink::WebSocketLink(WebSocketLinks& owner, std::uint64_t id, WebSocketDial dial)
    : _owner(owner)
    , _id(id)
    , _dial(std::move(dial))
{
}

WebSocketLink::~WebSocketLink()
{
    // The source carries a raw pointer to this link, so it must not fire after the link is gone.
    if (_bound) {
        g_source_destroy(_bound);
        g_source_unref(_bound);
    }
    // A handshake still in flight will call back with this ticket; clearing the link makes that
    // callback free its result and stop.
    if (_ticket)
        _ticket->Link = nullptr;
    if (_cancellable)
        g_cancellable_cancel(_cancellable);
    Unref(_cancellable);
    CutConnection();
    Unref(_handshake);
    Unref(_session);
    // The handle's side holds its listeners, whose captures must end on the main thread like the listeners did.
    if (const auto queue = _dial.Queue.lock())
        queue->Post([shared = std::move(_dial.Shared)] {});
}

void WebSocketLink::Start()
{
    _session = soup_session_new();
    // No compression is offered: the handshake carries nothing the caller did not ask for, and a small message
    // never inflates past the size limit behind its back.
    soup_session_remove_feature_by_type(_session, SOUP_TYPE_WEBSOCKET_EXTENSION_MANAGER);
    GProxyResolver* resolver = ProxyResolver(_dial.Route);
    g_object_set(_session, "proxy-resolver", resolver, nullptr);
    // The session holds its own reference by now. A null resolver, for a direct connection, passes
    // through here too.
    Unref(resolver);

    if (!_dial.Route.CaFile.empty()) {
        GError* error = nullptr;
        GTlsDatabase* trust = g_tls_file_database_new(_dial.Route.CaFile.c_str(), &error);
        if (!trust) {
            g_error_free(error);
            PostFailedConnect("the certificates named by SSL_CERT_FILE could not be read");
            Forget();
            return;
        }
        g_object_set(_session, "tls-database", trust, nullptr);
        Unref(trust);
    }

    // Gives null when the URL cannot be parsed. Like the certificate failure above, that ends the
    // link before a cancellable exists, so it never counts as connecting.
    _handshake = soup_message_new("GET", _dial.Url.c_str());
    if (!_handshake) {
        PostFailedConnect("the WebSocket URL is not valid");
        Forget();
        return;
    }
    _cancellable = g_cancellable_new();
    // From here the ticket belongs to the callback, which deletes it; the link keeps the pointer
    // just to be able to clear it.
    _ticket = new WebSocketConnectTicket{this};
    soup_session_websocket_connect_async(_session, _handshake, nullptr, nullptr, G_PRIORITY_DEFAULT, _cancellable,
                                         &WebSocketLinkCallbacks::Connected, _ticket);
}

void WebSocketLink::FinishConnect(SoupWebsocketConnection* connection, std::string error, bool cancelled)
{
    // Ends the connecting state. It comes before the disposing branch, where Dispose would
    // otherwise see a cancellable and return to wait for a callback that has already come.
    Unref(_cancellable);
    if (connection)
        Adopt(connection);
    if (_disposing) {
        // Disposed while the handshake ran: if it won the race, the connection still closes politely.
        if (_connection && soup_websocket_connection_get_state(_connection) == SOUP_WEBSOCKET_STATE_OPEN)
            Dispose(_boundSeconds);
        else
            Forget();
        return;
    }
    if (!_connection) {
        auto refusal = HandshakeRefusal();
        // A refusal by the server says more than libsoup's general error, so its status line is
        // preferred when there is one.
        PostFailedConnect(cancelled ? "the connect was cancelled" : refusal.empty() ? std::move(error) : refusal);
        Forget();
        return;
    }
    Post([](WebSocket::Shared& shared) {
        shared.Current = WebSocket::State::Open;
        // Moving the completion out leaves null behind, so it can be settled once at most.
        if (auto opening = std::move(shared.Opening))
            opening->Set(true);
    });
}

void WebSocketLink::Adopt(SoupWebsocketConnection* connection)
{
    // Takes over the reference that the finished handshake handed out; CutConnection releases it.
    // The signal handlers below get a raw pointer to this link, so they must be disconnected
    // before the link dies.
    _connection = connection;
    soup_websocket_connection_set_max_incoming_payload_size(_connection, _dial.Options.MaxMessageBytes);
    // Keep-alive is the application's business: the signaling service expects its own pings.
    soup_websocket_connection_set_keepalive_interval(_connection, 0);
    g_signal_connect(_connection, "message", G_CALLBACK(&WebSocketLinkCallbacks::Message), this);
    g_signal_connect(_connection, "error", G_CALLBACK(&WebSocketLinkCallbacks::Error), this);
    g_signal_connect(_connection, "closed", G_CALLBACK(&WebSocketLinkCallbacks::Closed), this);
}

std::string WebSocketLink::HandshakeRefusal() const
{
    const auto status = static_cast<int>(soup_message_get_status(_handshake));
    // Status 0 means no response arrived, and 101 means the server accepted the upgrade. In
    // neither case did it refuse, so the caller falls back to the error text. A 403 over HTTP/1.1
    // gives "HTTP/1.1 403 Forbidden".
    if (status == 0 || status == SwitchingProtocols)
        return "";
    const char* reason = soup_message_get_reason_phrase(_handshake);
    return HttpStatusLine::Normalise(fmt::format("{} {} {}", HttpVersionText(soup_message_get_http_version(_handshake)),
                                                 status, reason ? reason : ""));
}

void WebSocketLink::Receive(int type, std::string data) const
{
    const auto kind =
        type == SOUP_WEBSOCKET_DATA_BINARY ? WebSocketMessage::Type::Binary : WebSocketMessage::Type::Text;
    Post([message = WebSocketMessage{kind, std::move(data)}](WebSocket::Shared& shared) {
        shared.OnMessage.Raise(message);
    });
}

void WebSocketLink::Fail(std::string error)
{
    // Remembered so that Ended reports the close as unclean and does not raise a second error for
    // the same failure.
    _failed = true;
    Post([error = std::move(error)](WebSocket::Shared& shared) { shared.OnError.Raise(error); });
}

void WebSocketLink::Ended()
{
    // Works out how the connection ended. Code 1000 without an earlier error is clean; code 0,
    // meaning no close code came, is reported as 1006 and not clean. An error raised earlier makes
    // any code unclean.
    WebSocketClose status;
    status.Code = soup_websocket_connection_get_close_code(_connection);
    const char* reason = soup_websocket_connection_get_close_data(_connection);
    status.Reason = reason ? reason : "";
    status.Clean = status.Code != 0 && status.Code != AbnormalClosure && !_failed;
    if (status.Code == 0)
        status.Code = AbnormalClosure;
    // A connection that simply went away is a failure too, unless we were the ones closing it.
    if (!status.Clean && !_failed && !_closeRequested)
        Fail("the connection was lost");
    // Posted after any error, so listeners hear of the error first. The state and the close status
    // are set before the event is raised, so a listener that reads them sees the closed
    // connection.
    Post([status](WebSocket::Shared& shared) {
        shared.Current = WebSocket::State::Closed;
        shared.Closed = status;
        shared.OnClosed.Raise(shared.Closed);
    });
    Forget();
}

void WebSocketLink::Send(WebSocketMessage::Type type, const std::string& data)
{
    // Data sent before the connection opens or once it is closing is dropped silently.
    if (!_connection || soup_websocket_connection_get_state(_connection) != SOUP_WEBSOCKET_STATE_OPEN)
        return;
    // Copies the data, so the caller's string need not outlive the call.
    GBytes* bytes = g_bytes_new(data.data(), data.size());
    soup_websocket_connection_send_message(
        _connection, type == WebSocketMessage::Type::Binary ? SOUP_WEBSOCKET_DATA_BINARY : SOUP_WEBSOCKET_DATA_TEXT,
        bytes);
    g_bytes_unref(bytes);
}

void WebSocketLink::Close(int code, const std::string& reason)
{
    if (!_connection || soup_websocket_connection_get_state(_connection) != SOUP_WEBSOCKET_STATE_OPEN)
        return;
    // Tells Ended that losing the connection from here on is no error of its own.
    _closeRequested = true;
    soup_websocket_connection_close(_connection, static_cast<gushort>(code), reason.empty() ? nullptr : reason.c_str());
}

// Ends the link by the state it is in. A running handshake is cancelled, an open connection gets a
// close frame and a time limit, a closing one just the limit, and anything else is forgotten at
// once.
void WebSocketLink::Dispose(double boundSeconds)
{
    _disposing = true;
    _boundSeconds = boundSeconds;
    if (_cancellable) {
        // The rest happens in FinishConnect, which still runs once for the cancelled handshake and
        // sees the disposing flag.
        g_cancellable_cancel(_cancellable);
        return;
    }
    if (!_connection) {
        Forget();
        return;
    }
    switch (soup_websocket_connection_get_state(_connection)) {
    case SOUP_WEBSOCKET_STATE_OPEN:
        Close(SOUP_WEBSOCKET_CLOSE_NORMAL, "");
        StartBound();
        break;
    case SOUP_WEBSOCKET_STATE_CLOSING:
        StartBound();
        break;
    default:
        Forget();
    }
}

void WebSocketLink::StartBound()
{
    // A second Dispose does not extend the wait: the first timer stands.
    if (_bound)
        return;
    // GLib takes whole milliseconds: 2.5 seconds become 2500.
    _bound = g_timeout_source_new(static_cast<guint>(_boundSeconds * MillisecondsPerSecond));
    g_source_set_callback(_bound, &WebSocketLinkCallbacks::BoundPassed, this, nullptr);
    // Attached to the loop's own context, so the callback runs on the thread where the link lives.
    g_source_attach(_bound, _owner.Loop->Native());
}

void WebSocketLink::BoundPassed()
{
    // The server never answered the close: the connection goes without it.
    CutConnection();
    Forget();
}

void WebSocketLink::Drop()
{
    _disposing = true;
    // The cancellable is cancelled but kept, so Connecting() stays true until the handshake has
    // called back. DropAll waits on that.
    if (_cancellable)
        g_cancellable_cancel(_cancellable);
    CutConnection();
}

void WebSocketLink::CutConnection()
{
    if (!_connection)
        return;
    // Disconnected before the stream is closed, so that closing it cannot call back into Ended. A
    // connection cut here therefore posts no close event.
    g_signal_handlers_disconnect_by_data(_connection, this);
    GIOStream* stream = soup_websocket_connection_get_io_stream(_connection);
    if (stream && !g_io_stream_is_closed(stream))
        g_io_stream_close(stream, nullptr, nullptr);
    Unref(_connection);
}

// Hands work to the main thread. The live check runs there, when the work is due, so a Dispose
// made after posting still suppresses it. Without a queue the work is dropped.
void WebSocketLink::Post(std::function<void(WebSocket::Shared&)> work) const
{
    const auto queue = _dial.Queue.lock();
    if (!queue)
        return;
    queue->Post([shared = _dial.Shared, work = std::move(work)] {
        if (shared->Live)
            work(*shared);
    });
}

// A connect that fails is told through the opening completion alone; neither the error nor the
// close event is raised.
void WebSocketLink::PostFailedConnect(std::string error) const
{
    Post([error = std::move(error)](WebSocket::Shared& shared) {
        shared.Current = WebSocket::State::Closed;
        shared.Closed = WebSocketClose{AbnormalClosure, "", false};
        if (auto opening = std::move(shared.Opening))
            opening->Fail(std::make_exception_ptr(WebSocketError(error)));
    });
}

void WebSocketLink::Forget()
{
    _owner.Forget(_id);
}

void WebSocketLinks::Open(std::uint64_t id, WebSocketDial dial)
{
    // The link is stored before it starts, so a Start that fails at once leaves an entry for the
    // deferred erase to find. An id already in use would have its old link destroyed.
    auto& link = _links[id];
    link = std::make_unique<WebSocketLink>(*this, id, std::move(dial));
    link->Start();
}

WebSocketLink* WebSocketLinks::Find(std::uint64_t id)
{
    const auto found = _links.find(id);
    return found == _links.end() ? nullptr : found->second.get();
}

void WebSocketLinks::Forget(std::uint64_t id)
{
    // Captures the id and a weak owner, not the link, because either may be gone by the time this
    // runs. While DropAll is at work the erase is skipped, as it frees all links itself.
    Loop->Invoke([self = Self, id] {
        if (const auto links = self.lock(); links && !links->_dropping)
            links->_links.erase(id);
    });
}

void WebSocketLinks::DropAll()
{
    _dropping = true;
    for (auto& [id, link] : _links)
        link->Drop();
    // A cancelled handshake still calls back once; its link must be there when it does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(DropAllBoundSeconds);
    const auto connecting = [this] {
        return std::any_of(_links.begin(), _links.end(), [](const auto& entry) { return entry.second->Connecting(); });
    };
    while (connecting() && std::chrono::steady_clock::now() < deadline) {
        // Must not block, or a silent context would hold the loop past its deadline. When nothing
        // was ready, a short sleep keeps it from spinning.
        if (!g_main_context_iteration(Loop->Native(), FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A link still connecting after the deadline clears its ticket as it is destroyed, so a late
    // callback finds no link.
    _links.clear();
}

} // namespace engine
