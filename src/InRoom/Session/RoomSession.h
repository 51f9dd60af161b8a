#pragma once

#include "Core/Bytes.h"
#include "Core/Event.h"
#include "Core/Json.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "InRoom/Session/QuamelChannel.h"
#include "Networking/QuamelApiClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {
class AudioClip;
class AudioSource;
class DataChannel;
class LocalAudioTrack;
class PeerConnection;
class RemoteAudioTrack;
class RemoteVideoTrack;
struct IceCandidate;
struct TrackEvent;
enum class PeerConnectionState;
} // namespace engine

namespace quamel {

class ConnectingOverlay;
class DataChannelDispatcher;
class HostDefaultAvatarAutoPick;
class RoomCast;
class SignalClient;
class TokenStore;

/// The live connection of one visit to "InRoom": it reads the join that the previous scene handed over, gets a join
/// ticket (or takes the one Home fetched ahead), connects the signaling socket, offers a peer connection with the
/// microphone, eight audio and one video receivers and the channels "transforms" and "transforms-lossy", and from
/// then on carries the room's packets both ways and hands the host's media tracks on. It adds the room's packet
/// components to its own object and wires them.
///
/// Nothing is retried: every failure (the backend refusing, the host offline, signaling, the connection, 20 s
/// without a connection) shows one friendly message in the overlay and goes back to "Home" 4.5 s later. The
/// connection is torn down exactly once, on leaving, on failing or with the scene. Main thread only.
class RoomSession : public RoomLink {
public:
    /// One ICE candidate as the signaling envelope carries it, as JSON text.
    struct IceWire {
        std::string candidate;
        std::string sdpMid;
        std::int32_t sdpMLineIndex = 0;
        ENGINE_RECORD(IceWire, candidate, sdpMid, sdpMLineIndex)
    };

    static constexpr double ConnectTimeoutSeconds = 20;
    static constexpr double ReturnHomeSeconds = 4.5;
    /// A ticket that Home fetched ahead is taken while it is younger than this.
    static constexpr double PreWarmedTicketMaxAgeSeconds = 300;
    static constexpr int AudioReceivers = 8;
    static constexpr int IdentitySends = 6;
    static constexpr double IdentityIntervalSeconds = 4;
    /// How long the user has to answer the microphone permission, counted from the request.
    static constexpr double MicPermissionWaitSeconds = 30;
    static constexpr const char* MicSourceName = "QUAMELMicSource";
    /// "1" publishes a 440 Hz tone instead of the microphone, for unattended tests.
    static constexpr const char* ToneVariable = "QUAMEL_SIM_TONE";
    static constexpr const char* ToneClipName = "sim-tone";
    static constexpr int MicSampleRate = 48000;
    static constexpr const char* HomeScene = "Home";
    /// Who every packet comes from: the host is the only peer.
    static constexpr const char* HostIdentity = "host";

    /// Set in the scene.
    engine::Ref<RoomCast> Cast;
    engine::Ref<ConnectingOverlay> Overlay;

    /// A join or connection failure, as raw text; the session's own failure path listens.
    engine::Event<const std::string&> OnError;
    engine::Event<> OnHostOffline;
    /// Raised on a later turn of the main loop than the connection's own callback, with the track's stream id
    /// ("" when the host put it in none).
    engine::Event<const std::shared_ptr<engine::RemoteVideoTrack>&, const std::string&> OnRemoteVideoTrack;
    engine::Event<const std::shared_ptr<engine::RemoteAudioTrack>&, const std::string&> OnRemoteAudioTrack;

    RoomSession();
    ~RoomSession() override;

    const std::string& Code() const { return _code; }
    /// The local peer id that the ticket assigned; empty until it arrives.
    const std::string& ParticipantIdentity() const { return _participantIdentity; }
    const std::string& HostUserID() const { return _hostUserId; }
    const std::string& WorldID() const { return _worldId; }
    /// The capture device in use; empty with the test tone or without a device.
    const std::string& MicDevice() const { return _micDevice; }
    /// The clip that the published microphone plays, none before it is published.
    std::shared_ptr<engine::AudioClip> MicClip() const;
    /// The one send handle of this session.
    QuamelChannel& Channel() const { return *_channel; }

    /// The peer connection is in its connected state.
    bool Connected() const override { return _connected; }
    bool ReliableOpen() const override;
    /// Drops what its channel cannot take at once: a reliable packet while "transforms" is not open, an unreliable
    /// one while neither channel is.
    void PublishData(engine::ByteView packet, bool reliable) override;
    void PublishDataTo(engine::ByteView packet, const std::string& destinationIdentity) override;

    /// Tells the host the local peer id and display name again, after a rename.
    void BroadcastIdentity();
    /// Kept when there is no track yet, and applied when it is made.
    void SetMicrophoneEnabled(bool on);
    /// What the published microphone sends, or will send once it is published: the voice, or silence.
    bool MicrophoneEnabled() const { return _micEnabledDesired; }
    /// Closes signaling, the microphone, both channels and the peer connection, once; later calls do nothing.
    void TeardownConnection();

    /// What the user is shown for a raw failure text.
    static std::string FriendlyMessage(std::string_view raw);

protected:
    void OnCreated() override;
    void OnStart() override;
    void OnDestroyed() override;

private:
    // The join and the connection's callbacks.
    engine::Task<> Run();
    engine::Task<> Connect(std::string baseUrl);
    engine::Task<std::optional<QuamelApiClient::JoinRoomResponse>> FetchTicket(std::string baseUrl);
    void AcceptTicket(const QuamelApiClient::JoinRoomResponse& ticket);
    void SeedRoomState();
    void BuildPeerConnection(const QuamelApiClient::JoinRoomResponse& ticket);
    void BuildSignalClient(const QuamelApiClient::JoinRoomResponse& ticket);
    engine::Task<> SendOffer();
    void OnLocalCandidate(const engine::IceCandidate& candidate);
    void OnConnectionState(engine::PeerConnectionState state);
    void OnTrack(const engine::TrackEvent& event);
    void OnAnswer(const std::string& sdp);
    engine::Task<> ApplyAnswer(std::string sdp);
    void OnRemoteCandidate(const std::string& text);
    void OnMessage(engine::ByteView message);
    void OnReliableChannelOpen();
    /// Runs on a later turn of the main loop, unless the session is gone by then.
    void Post(std::function<void(RoomSession&)> work);
    void PostError(std::string raw);
    bool Live() const;
    static void StepLog(std::string_view step);

    // Sending.
    void SendIdentity();
    engine::Task<> IdentitySchedule();

    // The microphone.
    engine::Task<> PublishMicrophone();
    engine::Task<bool> WaitForMicPermission();
    engine::AudioSource& CreateMicSource();
    engine::Task<> StartCapture(engine::AudioSource& source, std::string device);
    void PublishTrack(engine::AudioSource& source);
    void StopMicrophone();
    static std::shared_ptr<engine::AudioClip> BuildTestTone();

    // The packet components.
    void AddPacketComponents();
    void FinaliseDataPipeline();
    /// Sets the local peer id on the pose sender and connects its remote poses to `Cast`; whether they are connected.
    bool WirePoses(DataChannelDispatcher& router);
    /// Gives the sit controller and the seat interactor on the session's own object the room state, the interact
    /// events and the credential holder.
    void WireSeats(DataChannelDispatcher& router);

    // Failures, the watchdog and leaving.
    void HandleConnectFailure(const std::string& raw);
    void HandleHostOffline();
    void OnSignalError(const std::string& text);
    void RunFailurePath(const std::string& raw);
    engine::Task<> ReturnHomeAfter(double seconds);
    void ReturnHome();
    engine::Task<> Watchdog(double seconds);

    std::unique_ptr<QuamelChannel> _channel;
    engine::Ref<DataChannelDispatcher> _dispatcher;
    engine::Ref<HostDefaultAvatarAutoPick> _autoPick;
    std::shared_ptr<quamel::TokenStore> _tokens;

    std::unique_ptr<engine::PeerConnection> _pc;
    std::shared_ptr<engine::DataChannel> _transformsDC;
    std::shared_ptr<engine::DataChannel> _lossyDC;
    std::unique_ptr<SignalClient> _signal;
    std::shared_ptr<engine::LocalAudioTrack> _micTrack;
    engine::Ref<engine::AudioSource> _micSource;

    std::string _code;
    std::string _participantIdentity;
    std::string _hostUserId;
    std::string _worldId;
    std::string _micDevice;

    bool _connected = false;
    bool _micEnabledDesired = true;
    bool _tornDown = false;
    bool _connectFailed = false;
    bool _everConnected = false;
    bool _micPermissionPolling = false;
};

} // namespace quamel
