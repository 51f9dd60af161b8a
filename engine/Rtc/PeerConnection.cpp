#include "Rtc/PeerConnection.h"

#include "Core/Log.h"
#include "Rtc/Gst/ChannelLink.h"
#include "Rtc/Gst/PeerConnectionImpl.h"
#include "Rtc/Gst/Runtime.h"
#include "Rtc/SdpText.h"

#include <chrono>

namespace engine {

void PeerBridge::Post(std::function<void(PeerConnection::Impl&)> work)
{
    if (Closing.load())
        return;
    auto queue = Queue.lock();
    if (!queue)
        return;
    queue->Post([owner = Owner, work = std::move(work)] {
        auto impl = owner.lock();
        if (impl && !impl->Closed)
            work(*impl);
    });
}

void PeerBridge::NoteArrival()
{
    LastArrival.store(Now(), std::memory_order_relaxed);
}

std::int64_t PeerBridge::Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

PeerConnection::Impl::Impl(RtcConfiguration config)
    : Config(std::move(config))
    , Bridge(std::make_shared<PeerBridge>())
{
    if (Config.IceAddress.empty())
        if (Context* context = Context::TryCurrent())
            Config.IceAddress = context->Config().IceAddress;
    Bridge->Queue = MainThread::Queue();
    Bridge->SilenceLimit = static_cast<std::int64_t>(Config.SilenceTimeoutSeconds * 1e9);
}

PeerConnection::Impl::~Impl()
{
    Close();
}

void PeerConnection::Impl::Describe(const char* what) const
{
    if (Built || Closed)
        throw RtcError(fmt::format("{} after the offer was made", what));
}

void PeerConnection::Impl::AddPending(std::function<void(std::exception_ptr)> fail)
{
    Pending.push_back(std::move(fail));
}

void PeerConnection::Impl::SetState(PeerConnectionState state)
{
    if (State == state)
        return;
    State = state;
    if (Owner)
        Owner->OnConnectionStateChange.Raise(state);
}

void PeerConnection::Impl::StackState(PeerConnectionState state)
{
    if (State == PeerConnectionState::Failed || State == PeerConnectionState::Closed)
        return;
    if (state == PeerConnectionState::Connected && !Bridge->Watching.exchange(true))
        Bridge->NoteArrival();
    if (state == PeerConnectionState::Failed) {
        Fail("the transport failed");
        return;
    }
    SetState(state);
}

void PeerConnection::Impl::Fail(const std::string& why)
{
    if (State == PeerConnectionState::Failed || State == PeerConnectionState::Closed)
        return;
    Log::Warning("[PeerConnection] failed: {}", why);
    Bridge->Watching = false;
    for (const auto& channel : Channels)
        DataChannel::Link::End(channel);
    SetState(PeerConnectionState::Failed);
}

void PeerConnection::Impl::AnnounceTrack(std::shared_ptr<MediaTrack> track, std::string mid, std::string padMsid)
{
    TrackEvent event{std::move(track), {}, std::move(mid)};
    std::string stream = std::move(padMsid);
    if (stream.empty())
        if (auto msid = sdp::MsidOf(RemoteSdp, event.Mid))
            stream = msid->Stream;
    if (!stream.empty())
        event.StreamIds.push_back(std::move(stream));
    if (Owner)
        Owner->OnTrack.Raise(event);
}

PeerConnection::PeerConnection(RtcConfiguration config)
    : _impl(std::make_shared<Impl>(std::move(config)))
{
    _impl->Owner = this;
    _impl->Bridge->Owner = _impl;
    WebRtc::Preload();
}

PeerConnection::~PeerConnection()
{
    _impl->Owner = nullptr;
    _impl->Close();
}

void PeerConnection::AddTransceiver(TrackKind kind, TransceiverDirection direction)
{
    _impl->Describe("a transceiver added");
    _impl->Transceivers.push_back({kind, direction});
}

void PeerConnection::AddTrack(std::shared_ptr<LocalAudioTrack> track)
{
    _impl->Describe("a track added");
    if (_impl->Microphone)
        throw RtcError("the connection sends one audio track only");
    _impl->Microphone = std::move(track);
}

std::shared_ptr<DataChannel> PeerConnection::CreateDataChannel(std::string label, DataChannelInit init)
{
    _impl->Describe("a data channel created");
    auto channel = DataChannel::Link::Make(std::move(label), init);
    _impl->Channels.push_back(channel);
    return channel;
}

Task<SessionDescription> PeerConnection::CreateOffer()
{
    auto impl = _impl;
    if (!gst::Loaded())
        co_await Wait::Until([] { return gst::Loaded(); });
    if (impl->Closed)
        throw RtcError("the connection is closed");
    if (!impl->Built)
        impl->Build();
    Completion<SessionDescription> done;
    impl->RequestOffer(done);
    co_return co_await done;
}

Task<> PeerConnection::SetLocalDescription(SessionDescription description)
{
    auto impl = _impl;
    Completion<bool> done;
    impl->ApplyDescription(true, std::move(description), done);
    co_await done;
}

Task<> PeerConnection::SetRemoteDescription(SessionDescription description)
{
    auto impl = _impl;
    Completion<bool> done;
    impl->ApplyDescription(false, std::move(description), done);
    co_await done;
}

void PeerConnection::AddIceCandidate(IceCandidate candidate)
{
    _impl->AddRemoteCandidate(candidate);
}

void PeerConnection::Close()
{
    _impl->Close();
}

PeerConnectionState PeerConnection::ConnectionState() const
{
    return _impl->State;
}

const RtcConfiguration& PeerConnection::Configuration() const
{
    return _impl->Config;
}

} // namespace engine
