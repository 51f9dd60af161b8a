/*
 * Exchanges connection set-up messages with the signaling server over a WebSocket. The constructor
 * builds the address and subscribes before anything connects; ConnectAsync then opens the socket
 * and starts the pings, and Dispose ends both. Outgoing messages are written as JSON envelopes.
 * Incoming ones are parsed and looked up by type in a table, which raises the matching event.
 */
#include "InRoom/Session/SignalClient.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Net/WebSocket.h"

#include <array>
#include <stdexcept>
#include <utility>

namespace quamel {

using engine::Log;

/// What the socket's listeners share with the client's own listeners: it outlives a client destroyed in a raise.
struct SignalClient::Events {
    engine::Event<const std::string&> OnAnswer;
    engine::Event<const std::string&> OnICE;
    engine::Event<> OnHostOffline;
    // Carries two kinds of error: the reason in an "error" envelope from the server, and failures
    // of the socket itself.
    engine::Event<const std::string&> OnError;

    void Receive(const engine::WebSocketMessage& message);
    void Dispatch(const Envelope& envelope);
};

void SignalClient::Events::Receive(const engine::WebSocketMessage& message)
{
    std::optional<Envelope> envelope;
    try {
        // A message that does not parse is logged and dropped; the connection stays open for the
        // next one.
        envelope = engine::json::Read<Envelope>(message.Data);
    } catch (const std::exception& error) {
        Log::Warning("[SignalClient] bad envelope: {}", error.what());
        return;
    }
    if (envelope)
        Dispatch(*envelope);
}

void SignalClient::Events::Dispatch(const Envelope& envelope)
{
    using Reaction = void (*)(Events&, const Envelope&);
    // A null reaction marks a type that is known but needs no action, which keeps it out of the
    // "unknown" log line below. The array size must follow the number of rows: a spare slot would
    // be an entry with an empty name.
    static constexpr std::array<std::pair<std::string_view, Reaction>, 7> Reactions{{
        {"answer",
         [](Events& events, const Envelope& in) {
             if (!in.sdp.empty())
                 events.OnAnswer.Raise(in.sdp);
         }},
        {"ice",
         [](Events& events, const Envelope& in) {
             if (!in.candidate.empty())
                 events.OnICE.Raise(in.candidate);
         }},
        {"host_offline", [](Events& events, const Envelope&) { events.OnHostOffline.Raise(); }},
        {"error", [](Events& events, const Envelope& in) { events.OnError.Raise(in.reason); }},
        {"ping", nullptr},
        {"peer_joined", nullptr},
        {"peer_left", nullptr},
    }};

    if (envelope.type.empty())
        return;
    for (const auto& [type, react] : Reactions) {
        if (type != envelope.type)
            continue;
        if (react)
            react(*this, envelope);
        return;
    }
    Log::Info("[SignalClient] unknown envelope type '{}'", envelope.type);
}

// Members are initialised in the order in which the class declares them, not in the order of this
// list, so _events must stay declared before the events that are taken from it. When BuildUrl
// throws, no client comes into being.
SignalClient::SignalClient(std::string_view signalingUrl, std::string_view roomCode, std::string_view signalToken)
    : _events(std::make_shared<Events>())
    , OnAnswer(_events->OnAnswer)
    , OnICE(_events->OnICE)
    , OnHostOffline(_events->OnHostOffline)
    , OnError(_events->OnError)
    , _socket(std::make_unique<engine::WebSocket>(BuildUrl(signalingUrl, roomCode, signalToken)))
{
    // The socket's listeners hold the shared events, not the client, which may be gone by the time they run.
    _socket->OnMessage.Subscribe(
        [events = _events](const engine::WebSocketMessage& message) { events->Receive(message); });
    _socket->OnError.Subscribe([events = _events](const std::string& error) { events->OnError.Raise(error); });
}

SignalClient::~SignalClient()
{
    Dispose();
}

std::string SignalClient::BuildUrl(std::string_view signalingUrl, std::string_view roomCode,
                                   std::string_view signalToken)
{
    if (roomCode.empty())
        throw std::invalid_argument("the join ticket names no room code");
    if (signalToken.empty())
        throw std::invalid_argument("the join ticket carries no signal token");
    // The server's own query is replaced and the fragment moves to the end. With room AB and token
    // T, "base?x=1#f" becomes "base?role=client&code=AB&token=T#f".
    const auto fragmentAt = signalingUrl.find('#');
    const auto fragment = fragmentAt == std::string_view::npos ? std::string_view() : signalingUrl.substr(fragmentAt);
    const auto withoutFragment = signalingUrl.substr(0, fragmentAt);
    // The fragment is cut off first, so that a question mark inside it is not taken for the start
    // of a query.
    const auto base = withoutFragment.substr(0, withoutFragment.find('?'));
    return std::string(base) + "?role=client&code=" + engine::PercentEncodePathSegment(roomCode)
           + "&token=" + engine::PercentEncodePathSegment(signalToken) + std::string(fragment);
}

engine::Task<> SignalClient::ConnectAsync()
{
    co_await _socket->Connect();
    // Started after the connect, because the loop ends at once unless the socket is open. Naming
    // the client as owner lets Dispose cancel the loop, which uses the client's members.
    engine::Context::Current().Tasks().Start(PingLoop(), this, false, "SignalClient");
}

void SignalClient::SendOfferAsync(std::string_view sdp)
{
    Envelope offer;
    offer.type = "offer";
    offer.sdp = sdp;
    // Without an offer there can be no answer, so a failed send throws here. Candidates and pings
    // go through Send, which ignores the result.
    if (!_socket->SendText(engine::json::Write(offer)))
        throw std::runtime_error("the signaling connection is not open");
}

void SignalClient::SendICEAsync(std::string_view candidateJson)
{
    Envelope ice;
    ice.type = "ice";
    ice.candidate = candidateJson;
    Send(ice);
}

void SignalClient::Send(const Envelope& envelope) const
{
    _socket->SendText(engine::json::Write(envelope));
}

engine::Task<> SignalClient::PingLoop()
{
    Envelope ping;
    ping.type = "ping";
    while (_socket->CurrentState() == engine::WebSocket::State::Open) {
        co_await engine::Wait::RealSeconds(PingIntervalSeconds);
        // Checked again because the socket may have closed during the wait. The first ping goes
        // out one interval after the connect.
        if (_socket->CurrentState() != engine::WebSocket::State::Open)
            co_return;
        Send(ping);
    }
}

void SignalClient::Dispose()
{
    // Tests and sets the flag in one step, so the destructor does nothing more after an explicit
    // Dispose.
    if (std::exchange(_disposed, true))
        return;
    // The loop is cancelled before the socket is disposed of, since it reads the socket each time
    // it wakes. Without a current context there is nothing to cancel, and the socket is still
    // closed.
    if (auto* context = engine::Context::TryCurrent())
        context->Tasks().CancelOwnedBy(this, false);
    _socket->Dispose(DisposeBoundSeconds);
}

} // namespace quamel
