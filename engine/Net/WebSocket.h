#pragma once

#include "Core/Event.h"
#include "Core/Task.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

/// A failed connect: the handshake was refused, the certificate not trusted, the server unreachable, the URL not
/// ws:// or wss://, or the socket disposed first. The text never holds the URL.
struct WebSocketError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct WebSocketMessage {
    enum class Type { Text, Binary };
    Type Kind = Type::Text;
    /// UTF-8 for text, checked by the transport; any bytes for binary. Fragments arrive joined: one message each.
    std::string Data;
};

struct WebSocketClose {
    /// The code the server's close frame gave: 1000 for a normal closure, 1005 when its frame carried none, and
    /// 1006 when the connection ended without any close frame.
    int Code = 0;
    std::string Reason;
    /// The close handshake ran: a close frame went each way. False after a dropped connection or a failure.
    bool Clean = false;
};

struct WebSocketOptions {
    /// A message larger than this ends the connection, with `OnError` and an unclean `OnClosed`.
    std::uint64_t MaxMessageBytes = 16 * 1024 * 1024;
};

/// A WebSocket client connection, ws:// or wss://. Certificates are verified as for HTTP (SSL_CERT_FILE and the
/// proxy variables of the context's environment are honoured). The transport runs on the engine's GLib context
/// thread; this handle is used on the main thread only.
///
/// Every event is raised on the main thread during the frame's posted work, in the order things happened on the
/// wire, and never inside a call of this class. After `Dispose`, or once the handle is destroyed, none is raised;
/// a listener may do either from inside an event. A failure of an open connection (a dropped connection included)
/// raises `OnError` and then `OnClosed`; a close by either side raises `OnClosed` alone; a connect that fails
/// only throws.
class WebSocket {
    struct Shared;
    std::shared_ptr<Shared> _shared;

public:
    enum class State { Idle, Connecting, Open, Closing, Closed };

    /// Connects nothing yet.
    explicit WebSocket(std::string url, WebSocketOptions options = {});
    /// Disposes.
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    /// Opens the connection, once; completes when it is open and throws `WebSocketError` when it cannot be. No
    /// time-out of its own beyond the transport's. Destroying the awaiting task leaves the connect going.
    Task<> Connect();

    /// Queues one whole message and returns at once. False, and nothing sent, unless the connection is open.
    bool SendText(std::string_view text);
    bool SendBinary(std::string_view bytes);

    /// Starts the close handshake; `OnClosed` follows once the server has answered, or the transport gives up.
    /// Does nothing unless the connection is open. Throws `std::invalid_argument` for a code that no endpoint may
    /// send (1005, 1006, 1015, and any outside 1000 to 1014 and 3000 to 4999).
    void Close(int code = 1000, std::string_view reason = {});

    /// Stops every event at once and lets the connection go: a connect still under way is cancelled; an open
    /// connection sends a close (1000) and is cut off if the server has not answered within `boundSeconds`.
    /// Returns at once; the closing happens on the transport's thread. Safe to call more than once.
    void Dispose(double boundSeconds = DefaultDisposeBoundSeconds);

    /// As the events delivered so far tell it.
    State CurrentState() const;
    /// Valid once `CurrentState` is `Closed`.
    const WebSocketClose& CloseStatus() const;

    /// The events live as long as the last raise that runs them, so that destroying the handle inside one is safe.
    Event<const WebSocketMessage&>& OnMessage;
    Event<const std::string&>& OnError;
    Event<const WebSocketClose&>& OnClosed;

    static constexpr double DefaultDisposeBoundSeconds = 1.0;

private:
    friend struct WebSocketDial;
    friend class WebSocketLink;

    bool Send(WebSocketMessage::Type type, std::string_view data);

    std::string _url;
    WebSocketOptions _options;
};

} // namespace engine
