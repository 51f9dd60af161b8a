/*
 * Queues outgoing messages for a WebRTC data channel and feeds them to the GStreamer stack a
 * little at a time. Send appends to the queue and Pump empties it while the channel is open and
 * the stack holds less than HighWater. Link ties the channel to the stack's object and its
 * signals. The state moves only forward, from Connecting to Closed, and reaching Closed drops the
 * queue and the link.
 */
#include "Rtc/DataChannel.h"

#include "Core/Log.h"
#include "Rtc/Gst/ChannelLink.h"

#include <utility>

namespace engine {

void DataChannel::Link::Open(GstElement* webrtcbin, const std::shared_ptr<DataChannel>& channel,
                             const std::shared_ptr<PeerBridge>& bridge)
{
    const DataChannelInit& init = channel->_init;
    // With "negotiated" set, the channel is not announced to the peer: both sides must create it
    // with the same id.
    gst::Structure options(gst_structure_new("options", "ordered", G_TYPE_BOOLEAN, init.Ordered, "negotiated",
                                             G_TYPE_BOOLEAN, TRUE, "id", G_TYPE_INT, init.Id, nullptr));
    if (init.MaxRetransmits)
        gst_structure_set(options.get(), "max-retransmits", G_TYPE_INT, *init.MaxRetransmits, nullptr);

    GstWebRTCDataChannel* made = nullptr;
    g_signal_emit_by_name(webrtcbin, "create-data-channel", channel->_label.c_str(), options.get(), &made);
    if (!made)
        throw RtcError(fmt::format("the data channel {} could not be made", channel->_label));

    auto link = std::make_shared<Link>();
    link->Channel.reset(made);
    link->WebRtcBin.reset(static_cast<GstElement*>(gst_object_ref(webrtcbin)));
    link->Peer = bridge;
    link->Owner = channel;
    g_object_set(made, "buffered-amount-low-threshold", LowWater, nullptr);

    using L = Link;
    // Connected only once the link is filled in, since a handler may use its fields as soon as it
    // fires.
    link->Handlers.Connect(made, "on-open", G_CALLBACK(&L::OnOpen), link);
    link->Handlers.Connect(made, "on-close", G_CALLBACK(&L::OnClose), link);
    link->Handlers.Connect(made, "on-error", G_CALLBACK(&L::OnError), link);
    link->Handlers.Connect(made, "on-message-data", G_CALLBACK(&L::OnData), link);
    link->Handlers.Connect(made, "on-message-string", G_CALLBACK(&L::OnString), link);
    link->Handlers.Connect(made, "on-buffered-amount-low", G_CALLBACK(&L::OnDrained), link);
    channel->_link = std::move(link);
}

// Closes from the stack's side. OnClose is posted to the main thread's queue instead of being
// raised here, and the weak pointer lets the channel be destroyed before that runs.
void DataChannel::Link::End(const std::shared_ptr<DataChannel>& channel)
{
    if (channel->_state == DataChannelState::Closed)
        return;
    channel->_state = DataChannelState::Closed;
    channel->DropQueue();
    channel->Unlink();
    if (auto queue = MainThread::Queue().lock())
        queue->Post([weak = std::weak_ptr<DataChannel>(channel)] {
            if (auto alive = weak.lock())
                alive->OnClose.Raise();
        });
}

DataChannel::DataChannel(std::string label, DataChannelInit init)
    : _label(std::move(label))
    , _init(init)
{
}

DataChannel::~DataChannel()
{
    Unlink();
}

void DataChannel::Unlink()
{
    // The handlers were given the link too, so dropping this pointer alone might not stop their
    // calls.
    if (_link)
        _link->Handlers.DisconnectAll();
    _link.reset();
}

std::size_t DataChannel::BufferedAmount() const
{
    return _pendingBytes + (_link ? _link->StackBuffered() : 0);
}

bool DataChannel::Send(std::span<const std::uint8_t> message)
{
    if (_state == DataChannelState::Closing || _state == DataChannelState::Closed)
        return false;
    // A limit of 0 means none is known, so messages queued before opening may pass here; Pump
    // checks them again. A message exactly at the limit is accepted.
    if (_link && _link->MaxMessage && message.size() > _link->MaxMessage) {
        Log::Warning("[DataChannel] {}: a message of {} bytes is over the peer's limit of {}", _label, message.size(),
                     _link->MaxMessage);
        return false;
    }
    _pending.emplace_back(message.begin(), message.end());
    _pendingBytes += message.size();
    Pump();
    return true;
}

void DataChannel::Close()
{
    if (_state == DataChannelState::Closing || _state == DataChannelState::Closed)
        return;
    DropQueue();
    // An open channel waits in Closing for the stack to finish. One still connecting goes straight
    // to Closed, and OnClose is raised within this call.
    if (_link && _state == DataChannelState::Open) {
        _state = DataChannelState::Closing;
        gst_webrtc_data_channel_close(_link->Channel.get());
        return;
    }
    Closed();
}

void DataChannel::Opened()
{
    if (_state != DataChannelState::Connecting || !_link)
        return;
    // The state and the limit are set before OnOpen, so that a Send from its handler is checked
    // and goes out behind the messages already queued. The handler may also close the channel,
    // which the Pump below notices.
    _state = DataChannelState::Open;
    _link->MaxMessage = _link->PeerMaxMessage();
    OnOpen.Raise();
    Pump();
}

void DataChannel::Closed()
{
    if (_state == DataChannelState::Closed)
        return;
    // Set before OnClose is raised, so a Close from its handler returns at once and the event is
    // not raised twice.
    _state = DataChannelState::Closed;
    DropQueue();
    Unlink();
    OnClose.Raise();
}

void DataChannel::DropQueue()
{
    _pending.clear();
    _pendingBytes = 0;
}

void DataChannel::Pump()
{
    if (!_link || _state != DataChannelState::Open)
        return;
    // The level is tested before each message and a message goes in whole, so the last one may
    // carry the stack past HighWater. The rest stays queued for a later Pump.
    while (!_pending.empty() && _link->StackBuffered() < Link::HighWater) {
        std::vector<std::uint8_t> message = std::move(_pending.front());
        _pending.pop_front();
        _pendingBytes -= message.size();
        if (_link->MaxMessage && message.size() > _link->MaxMessage) {
            Log::Warning("[DataChannel] {}: a message of {} bytes is over the peer's limit of {}", _label,
                         message.size(), _link->MaxMessage);
            continue;
        }
        SendNow(message);
    }
}

void DataChannel::SendNow(const std::vector<std::uint8_t>& message)
{
    // g_bytes_new copies the data, so the caller's vector may go away after the call. A failed
    // send is logged and the message is not queued again.
    gst::Bytes bytes(g_bytes_new(message.data(), message.size()));
    GError* raw = nullptr;
    if (gst_webrtc_data_channel_send_data_full(_link->Channel.get(), bytes.get(), &raw))
        return;
    gst::Error error(raw);
    Log::Warning("[DataChannel] {}: send failed: {}", _label, error ? error->message : "unknown");
}

} // namespace engine
