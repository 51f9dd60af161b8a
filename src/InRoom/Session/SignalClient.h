#pragma once

#include "Core/Event.h"
#include "Core/Json.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"

#include <memory>
#include <string>
#include <string_view>

namespace engine {
class WebSocket;
}

namespace quamel {

/// The headset's end of the signaling service, one per join: a WebSocket to the join ticket's URL that carries the
/// offer, the local ICE candidates and a ping every 15 s out, and the host's answer, its candidates, the
/// host-offline notice and errors in, as JSON envelopes. It knows nothing of WebRTC or of the scene and never
/// reconnects; a client that failed or closed is disposed of, not reused.
///
/// The events are raised on the main thread, during the frame's posted work, one for each envelope in the order
/// the envelopes arrived, so a listener may act on the scene directly. None is raised inside a call of this class,
/// nor after `Dispose` or destruction; a listener may dispose of or destroy the client from inside one.
class SignalClient : public engine::Lifetime {
    struct Events;
    /// First, since the events below refer into it; listeners' raises keep it alive.
    std::shared_ptr<Events> _events;

public:
    /// One text message each way. Every field is written on the way out; those the type does not use are "".
    struct Envelope {
        std::string type;
        std::string peer_id;
        std::string sdp;
        std::string candidate;
        std::string reason;
        ENGINE_RECORD(Envelope, type, peer_id, sdp, candidate, reason)
    };

    static constexpr double PingIntervalSeconds = 15;
    /// How long a dispose waits for the service to answer the close before the connection is cut.
    static constexpr double DisposeBoundSeconds = 1.0;

    /// Builds the URL and the socket; connects nothing. Throws `std::invalid_argument` when the room code or the
    /// signal token is empty, which fails the join.
    SignalClient(std::string_view signalingUrl, std::string_view roomCode, std::string_view signalToken);
    /// Disposes.
    ~SignalClient() override;

    /// The ticket's URL with its query replaced by role, code and token, each escaped; everything else kept. It
    /// holds the token: never log it.
    static std::string BuildUrl(std::string_view signalingUrl, std::string_view roomCode, std::string_view signalToken);

    /// Opens the socket, with no time-out of its own; once it is open the pings start. Throws
    /// `engine::WebSocketError` when the connection cannot be made or the client is disposed first.
    engine::Task<> ConnectAsync();

    /// Queues the offer; it goes out before anything sent later. Throws `std::runtime_error` when the socket is
    /// not open, so that the join fails.
    void SendOfferAsync(std::string_view sdp);
    /// Queues one candidate, the text of an ICE record; dropped without a word when the socket is not open.
    void SendICEAsync(std::string_view candidateJson);

    /// Stops the events and the pings at once and closes the socket on the transport's thread: politely, and cut
    /// off if the service has not answered within `DisposeBoundSeconds`. A connect still under way is cancelled.
    /// Returns at once. Safe to call more than once.
    void Dispose();

    /// The host's answer: its SDP, never empty.
    engine::Event<const std::string&>& OnAnswer;
    /// One of the host's candidates: the text of an ICE record, never empty.
    engine::Event<const std::string&>& OnICE;
    engine::Event<>& OnHostOffline;
    /// An "error" envelope's reason ("" when it gave none), or the socket's failure once it was open. A close by
    /// the service is no error.
    engine::Event<const std::string&>& OnError;

private:
    void Send(const Envelope& envelope) const;
    engine::Task<> PingLoop();

    std::unique_ptr<engine::WebSocket> _socket;
    bool _disposed = false;
};

} // namespace quamel
