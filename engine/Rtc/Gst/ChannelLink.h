#pragma once

#include "Core/Log.h"
#include "Rtc/DataChannel.h"
#include "Rtc/Gst/PeerConnectionImpl.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

/// The stack's side of a channel. Its callbacks run on the stack's threads and only post to the main thread.
struct DataChannel::Link {
    // The stack is given more only while it holds less than this, and says when it has drained to the low mark,
    // so a burst neither waits in its queue for long nor leaves the transport idle.
    static constexpr guint64 HighWater = 1024 * 1024;
    static constexpr guint64 LowWater = 256 * 1024;

    /// A channel described before the connection is built.
    static std::shared_ptr<DataChannel> Make(std::string label, DataChannelInit init)
    {
        return std::shared_ptr<DataChannel>(new DataChannel(std::move(label), init));
    }
    /// Creates the channel in webrtcbin, which must be in the ready state.
    static void Open(GstElement* webrtcbin, const std::shared_ptr<DataChannel>& channel,
                     const std::shared_ptr<PeerBridge>& bridge);
    /// The connection has ended: the channel closes at once, raising its close event on a later turn.
    static void End(const std::shared_ptr<DataChannel>& channel);

    gst::Object<GstWebRTCDataChannel> Channel;
    gst::Object<GstElement> WebRtcBin;
    std::shared_ptr<PeerBridge> Peer;
    std::weak_ptr<DataChannel> Owner;
    gst::Signals Handlers;

    /// The peer's limit, learnt when the channel opens; 0 until then.
    std::uint64_t MaxMessage = 0;

    void Post(std::function<void(DataChannel&)> work)
    {
        if (Peer->Closing.load())
            return;
        auto queue = Peer->Queue.lock();
        if (!queue)
            return;
        queue->Post([owner = Owner, work = std::move(work)] {
            if (auto channel = owner.lock())
                work(*channel);
        });
    }

    std::uint64_t StackBuffered() const
    {
        guint64 amount = 0;
        g_object_get(Channel.get(), "buffered-amount", &amount, nullptr);
        return amount;
    }

    std::uint64_t PeerMaxMessage() const
    {
        GstWebRTCSCTPTransport* transport = nullptr;
        g_object_get(WebRtcBin.get(), "sctp-transport", &transport, nullptr);
        if (!transport)
            return 0;
        guint64 size = 0;
        g_object_get(transport, "max-message-size", &size, nullptr);
        gst_object_unref(transport);
        return size;
    }

    static void OnOpen(GstWebRTCDataChannel*, gpointer data)
    {
        gst::Signals::From<Link>(data).Post([](DataChannel& channel) { channel.Opened(); });
    }

    static void OnClose(GstWebRTCDataChannel*, gpointer data)
    {
        gst::Signals::From<Link>(data).Post([](DataChannel& channel) { channel.Closed(); });
    }

    static void OnError(GstWebRTCDataChannel*, GError* error, gpointer data)
    {
        auto& link = gst::Signals::From<Link>(data);
        const std::string message = error ? error->message : "unknown";
        link.Post([message](DataChannel& channel) { Log::Warning("[DataChannel] {}: {}", channel.Label(), message); });
    }

    static void OnData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data)
    {
        gsize size = 0;
        const auto* begin = bytes ? static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &size)) : nullptr;
        Deliver(gst::Signals::From<Link>(data), std::vector<std::uint8_t>(begin, begin + size));
    }

    static void OnString(GstWebRTCDataChannel*, gchar* text, gpointer data)
    {
        const std::string_view view = text ? text : "";
        Deliver(gst::Signals::From<Link>(data), std::vector<std::uint8_t>(view.begin(), view.end()));
    }

    static void Deliver(Link& link, std::vector<std::uint8_t> message)
    {
        link.Post([message = std::move(message)](DataChannel& channel) {
            if (channel._state == DataChannelState::Open)
                channel.OnMessage.Raise(std::span<const std::uint8_t>(message));
        });
    }

    static void OnDrained(GstWebRTCDataChannel*, gpointer data)
    {
        gst::Signals::From<Link>(data).Post([](DataChannel& channel) { channel.Pump(); });
    }
};

} // namespace engine
