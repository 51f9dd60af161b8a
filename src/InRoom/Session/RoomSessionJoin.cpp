/*
 * Takes a room visit from the handed-over code to a sent offer, then handles what the connection
 * and signaling report back. OnStart starts the watchdog and Run; Connect then obtains a ticket,
 * builds the peer connection and the signaling client, connects signaling, publishes the
 * microphone and sends the offer, in that order. Failures that end the join become raw text,
 * raised through OnError on a later main-loop turn. Teardown can happen during a wait, so Connect
 * and SendOffer check for it before they go on.
 */
#include "InRoom/Session/RoomSession.h"

#include "Auth/IdentityProvider.h"
#include "Bootstrap/AppEntry.h"
#include "Core/Context.h"
#include "Core/Log.h"
#include "Core/PostQueue.h"
#include "Core/Text.h"
#include "Device/SystemInfo.h"
#include "InRoom/Session/ConnectingOverlay.h"
#include "InRoom/Session/DataChannelDispatcher.h"
#include "InRoom/Session/RoomStateSync.h"
#include "InRoom/Session/SignalClient.h"
#include "Networking/JoinHandoff.h"
#include "Networking/PreWarmedJoin.h"
#include "Rtc/DataChannel.h"
#include "Rtc/PeerConnection.h"
#include "Rtc/RemoteAudioTrack.h"
#include "Rtc/RemoteVideoTrack.h"
#include "SelfAudit/UtcStamp.h"

#include <chrono>
#include <exception>
#include <utility>

namespace quamel {

using engine::Log;

namespace {

constexpr const char* JoinPath = "/api/rooms/join";
constexpr const char* DeviceKind = "quest";
constexpr std::size_t DeviceSerialLength = 8;
constexpr const char* DeviceWithoutId = "anon";
/// Older hand-offs carried the signaling endpoint rather than the backend's base.
constexpr const char* SignalPathPart = "/signal";
constexpr int JoinStepTicket = 0;
constexpr int JoinStepSignaling = 1;

/// The ticket that Home fetched for this code, taken out of the store while it is fresh.
std::optional<QuamelApiClient::JoinRoomResponse> TakePreWarmedTicket(const std::string& code)
{
    const auto& kept = PreWarmedJoin::Current();
    // A ticket for another code, or one that is too old, stays in the store; only a ticket that is
    // used is cleared.
    if (!kept || kept->Code != code)
        return std::nullopt;
    const double age = std::chrono::duration<double>(std::chrono::system_clock::now() - kept->At).count();
    // The limit itself counts as too old: 299.9 s passes, 300 s does not.
    if (age >= RoomSession::PreWarmedTicketMaxAgeSeconds)
        return std::nullopt;
    Log::Info("[RoomSession] pre-warm cache hit for code={}; skipping /api/rooms/join (age={}s)", code,
              engine::FixedPoint(age, 1));
    // Copied before Clear, because kept may refer to the store's own entry.
    auto ticket = kept->Response;
    PreWarmedJoin::Clear();
    return ticket;
}

// Keeps the first 8 characters of the device id: "0123456789" gives "01234567". Without an id the
// shorter "anon" stays whole.
std::string DeviceSerial()
{
    const std::string id = engine::SystemInfo::DeviceUniqueIdentifier();
    return (id.empty() ? std::string(DeviceWithoutId) : id).substr(0, DeviceSerialLength);
}

std::string JoinBaseUrl()
{
    std::string base = JoinHandoff::SignalingBase();
    if (base.empty())
        if (const AppEntry* boot = AppEntry::Instance())
            base = boot->ApiBaseUrl();
    return base;
}

engine::RtcConfiguration ConfigurationFor(const QuamelApiClient::JoinRoomResponse& ticket)
{
    engine::RtcConfiguration config;
    for (const auto& server : ticket.ice_servers)
        config.IceServers.push_back({server.urls, server.username, server.credential});
    config.IceAddress = engine::Context::Current().Config().IceAddress;
    return config;
}

} // namespace

void RoomSession::OnStart()
{
    OnError.Subscribe(this, [this](const std::string& raw) { HandleConnectFailure(raw); });
    OnHostOffline.Subscribe(this, [this] { HandleHostOffline(); });
    FinaliseDataPipeline();
    if (ConnectingOverlay* overlay = Overlay.Get()) {
        try {
            overlay->Show();
        } catch (const std::exception& error) {
            Log::Warning("[RoomSession] Overlay.Show failed: {}", error.what());
        }
    }
    // Started ahead of Run so that the time limit covers the ticket request as well as the
    // connection.
    StartRoutine(Watchdog(ConnectTimeoutSeconds));
    StartTask(Run());
}

engine::Task<> RoomSession::Run()
{
    _code = JoinHandoff::Code();
    std::string base = JoinBaseUrl();
    // No error is raised here; the watchdog ends the visit with its timeout after 20 s.
    if (_code.empty() || base.empty()) {
        Log::Warning("[RoomSession] empty code or api base; not connecting");
        co_return;
    }
    base = engine::ReplaceAll(base, SignalPathPart, "");
    try {
        co_await Connect(std::move(base));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        Log::Error("[RoomSession] connect failed: {}: {}", engine::ExceptionTypeName(error),
                   engine::ExceptionMessage(error));
        PostError(engine::ExceptionMessage(error));
    }
}

engine::Task<> RoomSession::Connect(std::string baseUrl)
{
    std::optional<QuamelApiClient::JoinRoomResponse> ticket = TakePreWarmedTicket(_code);
    Post([](RoomSession& self) {
        if (ConnectingOverlay* overlay = self.Overlay.Get())
            overlay->TickStep(JoinStepTicket);
    });
    if (!ticket)
        ticket = co_await FetchTicket(std::move(baseUrl));
    // Live cannot be used yet, because it needs the peer connection, which is built further down.
    // A missing ticket has already been reported by FetchTicket.
    if (!ticket || _tornDown)
        co_return;
    // An offline host ends the join before anything is built. The event leads to
    // HandleHostOffline, which starts the failure path because nothing has connected yet.
    if (!ticket->host_online) {
        Log::Warning("[RoomSession] host_online=false; firing OnHostOffline");
        _hostUserId = ticket->host_user_id;
        Post([](RoomSession& self) { self.OnHostOffline.Raise(); });
        co_return;
    }
    AcceptTicket(*ticket);
    // The peer connection comes before signaling: OnAnswer and OnRemoteCandidate drop what arrives
    // while Live is false, and Live needs _pc.
    BuildPeerConnection(*ticket);
    BuildSignalClient(*ticket);

    StepLog("signal.connect.begin");
    co_await _signal->ConnectAsync();
    // A teardown during the wait has reset _pc and _signal, so going on would use null pointers.
    if (!Live())
        co_return;
    StepLog("signal.connect.done");
    Post([](RoomSession& self) {
        if (ConnectingOverlay* overlay = self.Overlay.Get())
            overlay->TickStep(JoinStepSignaling);
    });

    StepLog("mic.publish.begin");
    // Published before the offer, so that the offer describes the microphone track too. While the
    // user is being asked for permission, the watchdog keeps pushing its deadline back.
    co_await PublishMicrophone();
    if (!Live())
        co_return;
    StepLog("mic.publish.done");
    co_await SendOffer();
}

engine::Task<std::optional<QuamelApiClient::JoinRoomResponse>> RoomSession::FetchTicket(std::string baseUrl)
{
    const QuamelApiClient::JoinRoomRequest request{
        .room_code = _code,
        .device_kind = DeviceKind,
        .device_serial = DeviceSerial(),
        .anon_user_id = IdentityProvider::UserID(),
        .display_name = IdentityProvider::DisplayName(),
    };
    std::optional<QuamelApiClient::JoinRoomResponse> ticket;
    try {
        ticket = co_await QuamelApiClient(std::move(baseUrl))
                     .PostJsonAsync<QuamelApiClient::JoinRoomResponse>(JoinPath, request);
    } catch (const QuamelApiClient::ApiException& error) {
        Log::Error("[RoomSession] /api/rooms/join {} {}: {}", error.Status, error.Code, error.what());
        // The code is part of the text so that FriendlyMessage can match it: "not_found" gives the
        // message about an invalid room code. Exceptions of other types pass through to Run.
        PostError(error.Code + ": " + error.what());
        co_return std::nullopt;
    }
    if (!ticket)
        PostError("empty join response");
    co_return ticket;
}

void RoomSession::AcceptTicket(const QuamelApiClient::JoinRoomResponse& ticket)
{
    _participantIdentity = ticket.peer_id;
    _hostUserId = ticket.host_user_id;
    _worldId = ticket.world_id;
    Log::Info("[RoomSession] joining signal={} code={} peer_id={} host_world={}", ticket.signaling_url,
              ticket.room_code, ticket.peer_id, _worldId.empty() ? "(none)" : _worldId);
    // Repeated now that the peer id is known; at the call in OnStart it was still empty.
    FinaliseDataPipeline();
    if (!_worldId.empty())
        Post([](RoomSession& self) { self.SeedRoomState(); });
}

void RoomSession::SeedRoomState()
{
    DataChannelDispatcher* router = _dispatcher.Get();
    RoomStateSync* state = router ? router->RoomState.Get() : nullptr;
    if (!state)
        return;
    try {
        RoomState seed;
        seed.world_id = _worldId;
        seed.host_user_id = _hostUserId;
        state->SeedFromJoinResponse(std::move(seed));
    } catch (const std::exception& error) {
        Log::Warning("[RoomSession] seed RoomState failed: {}", error.what());
    }
}

// What the offer has to describe is added here, before SendOffer creates it: eight audio receivers
// and one video receiver, nine receive-only transceivers in all, and the two data channels.
void RoomSession::BuildPeerConnection(const QuamelApiClient::JoinRoomResponse& ticket)
{
    _pc = std::make_unique<engine::PeerConnection>(ConfigurationFor(ticket));
    _pc->OnIceCandidate.Subscribe(this, [this](const engine::IceCandidate& candidate) { OnLocalCandidate(candidate); });
    _pc->OnConnectionStateChange.Subscribe(this,
                                           [this](engine::PeerConnectionState state) { OnConnectionState(state); });
    _pc->OnTrack.Subscribe(this, [this](const engine::TrackEvent& event) { OnTrack(event); });

    for (int i = 0; i < AudioReceivers; ++i)
        _pc->AddTransceiver(engine::TrackKind::Audio, engine::TransceiverDirection::RecvOnly);
    _pc->AddTransceiver(engine::TrackKind::Video, engine::TransceiverDirection::RecvOnly);

    // Ordered and without a retransmission limit, so a lost packet is sent again and later ones
    // wait for it.
    _transformsDC = _pc->CreateDataChannel("transforms", {.Id = 1, .Ordered = true, .MaxRetransmits = std::nullopt});
    _transformsDC->OnOpen.Subscribe(this, [this] { OnReliableChannelOpen(); });
    _transformsDC->OnMessage.Subscribe(this, [this](engine::ByteView bytes) { OnMessage(bytes); });

    // Neither ordered nor retransmitted: a lost packet stays lost and holds up none after it.
    _lossyDC = _pc->CreateDataChannel("transforms-lossy", {.Id = 2, .Ordered = false, .MaxRetransmits = 0});
    _lossyDC->OnOpen.Subscribe(this, [] { Log::Info("[RoomSession] lossy DC open"); });
    _lossyDC->OnMessage.Subscribe(this, [this](engine::ByteView bytes) { OnMessage(bytes); });
}

void RoomSession::BuildSignalClient(const QuamelApiClient::JoinRoomResponse& ticket)
{
    _signal = std::make_unique<SignalClient>(ticket.signaling_url, ticket.room_code, ticket.signal_token);
    _signal->OnAnswer.Subscribe(this, [this](const std::string& sdp) { OnAnswer(sdp); });
    _signal->OnICE.Subscribe(this, [this](const std::string& text) { OnRemoteCandidate(text); });
    _signal->OnHostOffline.Subscribe(this, [this] { Post([](RoomSession& self) { self.OnHostOffline.Raise(); }); });
    _signal->OnError.Subscribe(this, [this](const std::string& text) { OnSignalError(text); });
}

engine::Task<> RoomSession::SendOffer()
{
    engine::SessionDescription offer;
    try {
        offer = co_await _pc->CreateOffer();
    } catch (const std::exception& error) {
        Log::Error("[RoomSession] CreateOffer error: {}", error.what());
        PostError("offer create");
        co_return;
    }
    if (!Live())
        co_return;
    StepLog("offer.created");
    try {
        // Setting the local description starts candidate gathering. The candidates go out one by
        // one through OnLocalCandidate, so the offer need not wait for them.
        co_await _pc->SetLocalDescription(offer);
    } catch (const std::exception& error) {
        Log::Error("[RoomSession] SetLocalDescription error: {}", error.what());
        PostError("set-local");
        co_return;
    }
    if (!Live())
        co_return;
    StepLog("offer.setlocal.done");
    _signal->SendOfferAsync(offer.Sdp);
    StepLog("offer.sent");
    Log::Info("[RoomSession] SDP offer sent; awaiting answer + ICE trickle");
}

void RoomSession::OnLocalCandidate(const engine::IceCandidate& candidate)
{
    // An empty candidate marks the end of gathering and is not forwarded. After teardown _signal
    // is null.
    if (candidate.Candidate.empty() || !_signal)
        return;
    _signal->SendICEAsync(engine::json::Write(IceWire{candidate.Candidate, candidate.SdpMid, candidate.SdpMLineIndex}));
}

void RoomSession::OnConnectionState(engine::PeerConnectionState state)
{
    Log::Info("[RoomSession] pc state -> {}", engine::Name(state));
    // _connected follows the current state and can drop back to false, while _everConnected stays
    // true once set.
    _connected = state == engine::PeerConnectionState::Connected;
    if (_connected)
        _everConnected = true;
    // Only Failed ends the visit, since a disconnected peer may recover. After an earlier
    // connection the text is "connection lost", which has its own friendly message; "connection
    // failed" matches no rule and gives the general one.
    if (state == engine::PeerConnectionState::Failed)
        PostError(_everConnected ? "connection lost" : "connection failed");
}

void RoomSession::OnTrack(const engine::TrackEvent& event)
{
    if (!event.Track)
        return;
    // Only the first stream id is passed on. The lambdas below hold the shared pointer, which
    // keeps the track alive until the posted turn.
    const std::string streamId = event.StreamIds.empty() ? std::string() : event.StreamIds.front();
    Log::Info("[RoomSession] remote track kind={} stream_id={}", engine::Name(event.Track->Kind()), streamId);
    if (auto video = std::dynamic_pointer_cast<engine::RemoteVideoTrack>(event.Track))
        Post([video, streamId](RoomSession& self) { self.OnRemoteVideoTrack.Raise(video, streamId); });
    else if (auto audio = std::dynamic_pointer_cast<engine::RemoteAudioTrack>(event.Track))
        Post([audio, streamId](RoomSession& self) { self.OnRemoteAudioTrack.Raise(audio, streamId); });
}

void RoomSession::OnAnswer(const std::string& sdp)
{
    if (sdp.empty() || !Live())
        return;
    // ApplyAnswer takes its text by value, because the coroutine can outlive the reference given
    // to this callback.
    StartRoutine(ApplyAnswer(sdp));
}

engine::Task<> RoomSession::ApplyAnswer(std::string sdp)
{
    // A refused answer fails nothing by itself: the watchdog notices the connection that never comes.
    try {
        co_await _pc->SetRemoteDescription({engine::SdpType::Answer, std::move(sdp)});
        Log::Info("[RoomSession] SDP answer applied");
    } catch (const std::exception& error) {
        Log::Error("[RoomSession] SetRemoteDescription(answer) error: {}", error.what());
    }
}

void RoomSession::OnRemoteCandidate(const std::string& text)
{
    if (text.empty() || !Live())
        return;
    std::optional<IceWire> wire;
    try {
        wire = engine::json::Read<IceWire>(text);
    } catch (const std::exception& error) {
        Log::Warning("[RoomSession] bad ICE candidate JSON: {}", error.what());
        return;
    }
    if (wire && !wire->candidate.empty())
        _pc->AddIceCandidate({wire->candidate, wire->sdpMid, wire->sdpMLineIndex});
}

void RoomSession::OnMessage(engine::ByteView message)
{
    // Both channels deliver here. The message is raised at once rather than posted, unlike tracks
    // and errors.
    OnDataReceived.Raise(message, HostIdentity);
}

void RoomSession::OnReliableChannelOpen()
{
    Log::Info("[RoomSession] transforms DC open");
    if (ConnectingOverlay* overlay = Overlay.Get())
        overlay->ShowConnected();
    StartRoutine(IdentitySchedule());
    // Reaches the senders through QuamelChannel, which raises its own event in turn, so packets
    // held back until now can go out.
    OnReliableOpen.Raise();
}

void RoomSession::Post(std::function<void(RoomSession&)> work)
{
    // Holds a Ref instead of a bare this, so work for a destroyed session is dropped. A session
    // that is torn down but still exists does run it, so the work must allow for that, as
    // RunFailurePath does by checking _tornDown.
    engine::MainThread::Post([self = engine::Ref<RoomSession>(this), work = std::move(work)] {
        if (RoomSession* session = self.Get())
            work(*session);
    });
}

void RoomSession::PostError(std::string raw)
{
    Post([raw = std::move(raw)](RoomSession& self) { self.OnError.Raise(raw); });
}

bool RoomSession::Live() const
{
    // False before BuildPeerConnection as well as after teardown.
    return _pc && !_tornDown;
}

void RoomSession::StepLog(std::string_view step)
{
    Log::Info("[RoomSession:t] {}Z {}", UtcStamp::TimeOfDay(UtcStamp::Now()), step);
}

} // namespace quamel
