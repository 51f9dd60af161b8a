#pragma once

#include "Core/Event.h"
#include "Core/Task.h"
#include "Rtc/RtcTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {

class DataChannel;
class LocalAudioTrack;
class MediaTrack;

/// A remote track as it arrives. `StreamIds` holds the stream the peer put the track in (from the track itself or
/// the answer's media line), or nothing when it named none.
struct TrackEvent {
    std::shared_ptr<MediaTrack> Track;
    std::vector<std::string> StreamIds;
    /// The media id of the m-line the track came on.
    std::string Mid;
};

/// A WebRTC connection that offers: it is described first (transceivers, a local audio track, pre-negotiated data
/// channels), and its media engine is built when the offer is asked for, so that the local track shares the first
/// audio m-line and the channels exist before the offer. Describing it after `CreateOffer` throws `RtcError`.
///
/// Every event is raised on the main thread, in the order the stack raised it; candidates found before the offer
/// has been set as local description wait for it. Remote candidates added before the remote description wait for
/// that. A connection that the peer closes, or on which nothing has arrived for `SilenceTimeoutSeconds`, becomes
/// `Failed`. Destroying it closes it without waiting for the peer. Main thread only.
class PeerConnection {
public:
    explicit PeerConnection(RtcConfiguration config);
    ~PeerConnection();
    PeerConnection(const PeerConnection&) = delete;
    PeerConnection& operator=(const PeerConnection&) = delete;

    /// A transceiver of its own m-line, in the order added; a local audio track takes the first audio one.
    void AddTransceiver(TrackKind kind, TransceiverDirection direction = TransceiverDirection::RecvOnly);
    /// Sends the track, in no stream, on the first audio m-line, which becomes send-and-receive. One track.
    void AddTrack(std::shared_ptr<LocalAudioTrack> track);
    /// A pre-negotiated channel; it opens once the connection is up.
    std::shared_ptr<DataChannel> CreateDataChannel(std::string label, DataChannelInit init);

    /// Builds the media engine and makes the offer; it allows messages of up to `MaxMessageSize` bytes.
    Task<SessionDescription> CreateOffer();
    Task<> SetLocalDescription(SessionDescription description);
    Task<> SetRemoteDescription(SessionDescription description);
    /// Added once the remote description is set; a candidate the stack refuses is logged and dropped.
    void AddIceCandidate(IceCandidate candidate);

    /// Ends the connection and its channels now; the state becomes `Closed`. Safe to call more than once.
    void Close();

    PeerConnectionState ConnectionState() const;
    const RtcConfiguration& Configuration() const;

    Event<const IceCandidate&> OnIceCandidate;
    Event<PeerConnectionState> OnConnectionStateChange;
    Event<const TrackEvent&> OnTrack;

    /// The largest message this side accepts, as the offer says.
    static constexpr int MaxMessageSize = 262144;

    struct Impl;

private:
    std::shared_ptr<Impl> _impl;
};

/// The media engine's process-wide side.
struct WebRtc {
    /// Loads the media plugins on a worker, so that the first connection does not wait for them. Safe to call
    /// at any time and more than once; a connection made earlier waits for the load to end.
    static void Preload();
    /// Waits for a load that is still running. Call it before the process ends: the loader works inside the
    /// crypto library, which tears itself down at exit, before any static of ours would wait for the worker.
    static void FinishPreload();
};

} // namespace engine
