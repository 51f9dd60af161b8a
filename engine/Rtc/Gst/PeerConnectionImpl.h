#pragma once

#include "Core/PostQueue.h"
#include "Rtc/DataChannel.h"
#include "Rtc/Gst/GstOwned.h"
#include "Rtc/LocalAudioTrack.h"
#include "Rtc/PeerConnection.h"
#include "Rtc/RemoteVideoTrack.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {

class AudioRing;

/// What the stack's threads may touch of a connection. Work for the connection itself is posted to the main
/// thread, where it finds the connection only while it is alive and not closing.
struct PeerBridge {
    std::weak_ptr<PostQueue> Queue;
    std::weak_ptr<PeerConnection::Impl> Owner;
    std::atomic<bool> Closing = false;
    /// Set while the pipeline runs, for telling the connection's own errors from those of a decoding branch.
    std::atomic<GstElement*> WebRtcBin = nullptr;

    /// Nanoseconds of the steady clock when the network last handed us a packet.
    std::atomic<std::int64_t> LastArrival = 0;
    /// Set once connected: from then on a long silence fails the connection.
    std::atomic<bool> Watching = false;
    std::atomic<bool> SilenceReported = false;
    std::int64_t SilenceLimit = 0;

    void Post(std::function<void(PeerConnection::Impl&)> work);
    void NoteArrival();
    static std::int64_t Now();
};

/// The thread that hands an outgoing track's samples to the encoder as soon as the mixer has made them, so that
/// the voice waits in no buffer of its own on the way out. While the source makes nothing (it stopped, or the
/// mixer is held up) it sends silence at the pace of the clock, so the peer's timing holds.
class AudioFeeder {
public:
    AudioFeeder(std::shared_ptr<LocalAudioTrack::Pipe> pipe, GstElement* appsrc, int sampleRate);
    ~AudioFeeder();
    AudioFeeder(const AudioFeeder&) = delete;
    AudioFeeder& operator=(const AudioFeeder&) = delete;

private:
    void Run();
    /// How many of the oldest of `frames` samples to skip so that the samples do not keep ahead of the clock.
    int Overshoot(int frames);
    void Push(const float* samples, int frames);

    std::shared_ptr<LocalAudioTrack::Pipe> _pipe;
    gst::Element _appsrc;
    int _sampleRate;
    std::uint64_t _framesPushed = 0;
    GstClockTime _base = GST_CLOCK_TIME_NONE;
    GstClockTimeDiff _leastAhead = G_MAXINT64;
    std::uint64_t _stretchFrames = 0;
    std::atomic<bool> _stop = false;
    std::thread _thread;
};

struct PeerConnection::Impl : std::enable_shared_from_this<Impl> {
    struct Transceiver {
        TrackKind Kind;
        TransceiverDirection Direction;
    };

    explicit Impl(RtcConfiguration config);
    ~Impl();

    // Description, before the offer.
    void Describe(const char* what) const;

    // Building, when the offer is asked for.
    void Build();
    void ConfigureIce();
    void AddTransceivers();
    void AddMicrophone();
    void AddChannels();
    void WatchTransport();
    void Start();

    // Negotiation.
    void RequestOffer(Completion<SessionDescription> done);
    void ApplyDescription(bool local, SessionDescription description, Completion<bool> done);
    void AddRemoteCandidate(const IceCandidate& candidate);
    void LocalCandidate(int mline, std::string candidate);
    void LocalDescriptionApplied();
    void RemoteDescriptionApplied();
    void AddPending(std::function<void(std::exception_ptr)> fail);

    // State.
    void StackState(PeerConnectionState state);
    void Fail(const std::string& why);
    void SetState(PeerConnectionState state);

    // Remote media.
    void AnnounceVideo(std::string id, std::string codec, std::shared_ptr<RemoteVideoTrack::Feed> feed, std::string mid,
                       std::string padMsid);
    void AnnounceAudio(std::string id, std::shared_ptr<AudioRing> ring, std::string mid, std::string padMsid);
    void AnnounceTrack(std::shared_ptr<MediaTrack> track, std::string mid, std::string padMsid);

    void Close();
    void Stop();
    void FailPending();

    RtcConfiguration Config;
    PeerConnection* Owner = nullptr;
    std::shared_ptr<PeerBridge> Bridge;

    std::vector<Transceiver> Transceivers;
    std::shared_ptr<LocalAudioTrack> Microphone;
    std::vector<std::shared_ptr<DataChannel>> Channels;

    bool Built = false;
    bool Closed = false;
    PeerConnectionState State = PeerConnectionState::New;

    std::string LocalSdp;
    std::string RemoteSdp;
    bool LocalApplied = false;
    bool RemoteApplied = false;
    std::vector<IceCandidate> LocalWaiting;
    std::vector<IceCandidate> RemoteWaiting;
    std::vector<std::function<void(std::exception_ptr)>> Pending;

    gst::Element Pipeline;
    GstElement* WebRtcBin = nullptr; // owned by the pipeline
    gst::Signals Handlers;
    GstElement* MicSource = nullptr; // owned by the pipeline
    GstClockID SilenceTimer = nullptr;
    std::unique_ptr<AudioFeeder> Feeder;
};

/// Builds the decoding branch for a pad that webrtcbin offers, on the streaming thread that offers it.
void OnPadAdded(GstElement* webrtcbin, GstPad* pad, gpointer data);

} // namespace engine
