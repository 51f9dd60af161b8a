/*
 * Builds, starts, watches and tears down the GStreamer pipeline around one webrtcbin. Build runs
 * in a fixed order: bus handler, ICE, signals, microphone, transceivers, READY, data channels,
 * PLAYING. Callbacks on GStreamer's threads do not touch the connection directly; they hold a
 * shared PeerBridge and post work through it to Impl. Probes on the transport record when data
 * arrives, and a timer compares that time with a limit to notice a silent peer. Close first stops
 * what feeds the pipeline, then the signals, then the pipeline itself, and fails the outstanding
 * requests last.
 */
#include "Audio/AudioOutput.h"
#include "Core/Log.h"
#include "Rtc/Gst/ChannelLink.h"
#include "Rtc/Gst/PeerConnectionImpl.h"
#include "Rtc/IceUri.h"
#include "Rtc/TrackFeeds.h"

#include <gst/app/gstappsrc.h>

namespace engine {
namespace {

// Receivers wait this long for late packets: the default 200 ms is too much delay for talk.
constexpr guint JitterLatencyMs = 40;
// The same number stands in OpusCaps as payload=111 and goes to the payloader as pt. If the two
// differ, packets carry a payload type that the offer does not map to Opus.
constexpr int OpusPayload = 111;
constexpr const char* OpusCaps = "application/x-rtp,media=audio,encoding-name=OPUS,payload=111,clock-rate=48000,"
                                 "encoding-params=(string)2";
// The semicolons part two alternatives, so a single video m-line offers both VP8 as 96 and H264 as
// 102.
constexpr const char* VideoCaps =
    "application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000;"
    "application/x-rtp,media=video,encoding-name=H264,payload=102,clock-rate=90000,packetization-mode=(string)1,"
    "profile-level-id=(string)42e01f,level-asymmetry-allowed=(string)1";

GstWebRTCRTPTransceiverDirection ToGst(TransceiverDirection direction)
{
    switch (direction) {
    case TransceiverDirection::SendRecv:
        return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV;
    case TransceiverDirection::SendOnly:
        return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY;
    case TransceiverDirection::RecvOnly:
        return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
    case TransceiverDirection::Inactive:
        return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_INACTIVE;
    }
    // Reached only by a value outside the enum; such a transceiver sends nothing.
    return GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_RECVONLY;
}

PeerConnectionState FromGst(GstWebRTCPeerConnectionState state)
{
    switch (state) {
    case GST_WEBRTC_PEER_CONNECTION_STATE_NEW:
        return PeerConnectionState::New;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTING:
        return PeerConnectionState::Connecting;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CONNECTED:
        return PeerConnectionState::Connected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_DISCONNECTED:
        return PeerConnectionState::Disconnected;
    case GST_WEBRTC_PEER_CONNECTION_STATE_FAILED:
        return PeerConnectionState::Failed;
    case GST_WEBRTC_PEER_CONNECTION_STATE_CLOSED:
        return PeerConnectionState::Closed;
    }
    return PeerConnectionState::New;
}

// Lets callers test for optional properties first, since g_object_set and g_object_get on a name
// the class lacks log a warning and do nothing.
bool HasProperty(gpointer object, const char* name)
{
    return g_object_class_find_property(G_OBJECT_GET_CLASS(object), name) != nullptr;
}

// Walks up the parents beginning with the object itself, so the ancestor counts as inside itself.
// A null object gives false.
bool IsInside(GstObject* object, GstElement* ancestor)
{
    for (GstObject* at = object; at; at = GST_OBJECT_PARENT(at))
        if (at == GST_OBJECT(ancestor))
            return true;
    return false;
}

void Link(GstElement* from, GstElement* to)
{
    if (!gst_element_link(from, to))
        throw RtcError(fmt::format("{} does not link to {}", GST_OBJECT_NAME(from), GST_OBJECT_NAME(to)));
}

// Calls `visit` for each element anywhere inside the bin.
template <class Visit>
void ForEachElement(GstElement* bin, Visit visit)
{
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    bool done = false;
    while (!done) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK:
            visit(GST_ELEMENT(g_value_get_object(&item)));
            // Drops the reference that the iterator put in the value; a visitor that keeps the
            // element beyond its call must take its own.
            g_value_reset(&item);
            break;
        // The bin changed during the walk, which now starts over. `visit` can therefore get the
        // same element twice and must tolerate that, as WatchTransport does with its mark.
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            break;
        default:
            done = true;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

bool IsFactory(GstElement* element, const char* name)
{
    // An element that was not made by a factory has none, and counts as no match.
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory && g_strcmp0(GST_OBJECT_NAME(factory), name) == 0;
}

void OnStackCandidate(GstElement*, guint mline, gchar* candidate, gpointer data)
{
    // The string belongs to the signal emission, so it is copied before the work is posted. Null
    // becomes an empty line, which LocalCandidate ignores.
    std::string line = candidate ? candidate : "";
    gst::Signals::From<PeerBridge>(data).Post([mline, line = std::move(line)](PeerConnection::Impl& impl) {
        impl.LocalCandidate(static_cast<int>(mline), line);
    });
}

void OnStackState(GstElement* webrtcbin, GParamSpec*, gpointer data)
{
    // The notify signal carries no value, so the state is read back here and may already be newer
    // than the change that raised the signal.
    GstWebRTCPeerConnectionState state = GST_WEBRTC_PEER_CONNECTION_STATE_NEW;
    g_object_get(webrtcbin, "connection-state", &state, nullptr);
    gst::Signals::From<PeerBridge>(data).Post(
        [state = FromGst(state)](PeerConnection::Impl& impl) { impl.StackState(state); });
}

// A peer that closes shows only as an error of the transport inside webrtcbin; errors of our own decoding
// branches lose one track at most and leave the connection up.
GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data)
{
    // A handler that drops a message frees it, or it keeps its source alive.
    std::unique_ptr<GstMessage, gst::Freer<gst_message_unref>> owned(message);
    // Every path returns GST_BUS_DROP, so nothing gathers in the bus queue and no reader is
    // needed.
    if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR)
        return GST_BUS_DROP;
    auto& bridge = gst::Signals::From<PeerBridge>(data);
    GError* raw = nullptr;
    gst_message_parse_error(message, &raw, nullptr);
    gst::Error error(raw);
    const std::string text = error ? error->message : "unknown";
    // This runs on the thread that posted the message, hence the detour through the bridge. For
    // example, an error from a nicesrc nested in webrtcbin fails the connection, while one from an
    // opusdec placed directly in the pipeline is only logged.
    if (bridge.WebRtcBin && IsInside(GST_MESSAGE_SRC(message), bridge.WebRtcBin))
        bridge.Post([text](PeerConnection::Impl& impl) { impl.Fail(text); });
    else
        Log::Warning("[PeerConnection] media error: {}", text);
    return GST_BUS_DROP;
}

// Ticks come a second apart, so silence is noticed up to about a second late: with a limit of 10
// s, between 10 and 11 s after the last arrival.
gboolean OnSilenceTick(GstClock*, GstClockTime, GstClockID, gpointer data)
{
    auto& bridge = gst::Signals::From<PeerBridge>(data);
    if (!bridge.Watching.load() || bridge.SilenceReported.load())
        return TRUE;
    if (PeerBridge::Now() - bridge.LastArrival.load(std::memory_order_relaxed) < bridge.SilenceLimit)
        return TRUE;
    // Set before posting, so that later ticks do not report the same silence again while the
    // failure waits in the queue.
    bridge.SilenceReported = true;
    bridge.Post([](PeerConnection::Impl& impl) { impl.Fail("nothing arrived from the peer for too long"); });
    return TRUE;
}

// Runs on the streaming thread for each buffer or buffer list, so work added here delays incoming
// media. The data passes on untouched.
GstPadProbeReturn OnArrival(GstPad*, GstPadProbeInfo*, gpointer data)
{
    gst::Signals::From<PeerBridge>(data).NoteArrival();
    return GST_PAD_PROBE_OK;
}

} // namespace

void PeerConnection::Impl::Build()
{
    Built = true;
    // gst_pipeline_new returns a floating reference; sinking it makes Pipeline a real owner.
    Pipeline.reset(GST_ELEMENT(gst_object_ref_sink(gst_pipeline_new(nullptr))));
    WebRtcBin = gst::Add(Pipeline.get(), gst::Make("webrtcbin"));
    // OnBusMessage compares message sources with this pointer, so it is set before the handler is
    // installed; without it a transport error would only be logged.
    Bridge->WebRtcBin = WebRtcBin;
    g_object_set(WebRtcBin, "bundle-policy", GST_WEBRTC_BUNDLE_POLICY_MAX_BUNDLE, "latency", JitterLatencyMs, nullptr);

    gst::Bus bus(gst_element_get_bus(Pipeline.get()));
    // The handler gets a heap-held shared_ptr of its own, which keeps the bridge alive for as long
    // as the handler is installed.
    gst_bus_set_sync_handler(bus.get(), &OnBusMessage, new std::shared_ptr<PeerBridge>(Bridge),
                             &gst::Signals::ReleasePlain<PeerBridge>);

    ConfigureIce();
    // Connected before the pipeline changes state, so no candidate, state change or pad can come
    // ahead of its handler.
    Handlers.Connect(WebRtcBin, "on-ice-candidate", G_CALLBACK(&OnStackCandidate), Bridge);
    Handlers.Connect(WebRtcBin, "notify::connection-state", G_CALLBACK(&OnStackState), Bridge);
    Handlers.Connect(WebRtcBin, "pad-added", G_CALLBACK(&OnPadAdded), Bridge);

    // Must come before AddTransceivers, which skips one audio entry because the microphone's
    // transceiver is already there.
    AddMicrophone();
    AddTransceivers();
    // webrtcbin makes data channels only from READY on, so the state is raised here, ahead of
    // AddChannels.
    if (gst_element_set_state(Pipeline.get(), GST_STATE_READY) == GST_STATE_CHANGE_FAILURE)
        throw RtcError("the media engine does not start");
    AddChannels();
    Start();
}

// Settles how ICE finds addresses before the pipeline leaves its initial state. A fixed IceAddress
// ends the method early, so the configured STUN and TURN servers are then not used at all.
void PeerConnection::Impl::ConfigureIce()
{
    GstObject* ice = nullptr;
    // g_object_get hands out a new reference; `owned` drops it on each way out, the throws
    // included.
    g_object_get(WebRtcBin, "ice-agent", &ice, nullptr);
    gst::Object<GstObject> owned(ice);
    if (!ice)
        throw RtcError("webrtcbin has no ICE agent");
    if (HasProperty(ice, "ice-tcp"))
        g_object_set(ice, "ice-tcp", FALSE, nullptr);
    if (HasProperty(ice, "agent")) {
        GObject* agent = nullptr;
        g_object_get(ice, "agent", &agent, nullptr);
        // UPnP asks the router to open ports, even when gathering is kept to one address.
        if (agent && HasProperty(agent, "upnp"))
            g_object_set(agent, "upnp", FALSE, nullptr);
        if (agent)
            g_object_unref(agent);
    }
    if (!Config.IceAddress.empty()) {
        gboolean added = FALSE;
        // The ICE agent gathers on all local addresses unless some are added by hand; adding one
        // keeps it to that one.
        g_signal_emit_by_name(ice, "add-local-ip-address", Config.IceAddress.c_str(), &added);
        if (!added)
            throw RtcError("the ICE address is not one of this machine's");
        return;
    }
    for (const IceServer& server : Config.IceServers)
        for (const std::string& url : server.Urls) {
            const auto uri = IceServerUri(url, server.Username, server.Credential);
            if (!uri) {
                Log::Warning("[PeerConnection] an ICE server address is not understood; skipped");
                continue;
            }
            if (!IsTurnUri(*uri)) {
                // The property holds one address, so with two STUN entries in the list the second
                // replaces the first. TURN servers add up instead.
                g_object_set(WebRtcBin, "stun-server", uri->c_str(), nullptr);
                continue;
            }
            gboolean added = FALSE;
            g_signal_emit_by_name(WebRtcBin, "add-turn-server", uri->c_str(), &added);
            if (!added)
                Log::Warning("[PeerConnection] a TURN server was refused");
        }
}

void PeerConnection::Impl::AddMicrophone()
{
    if (!Microphone)
        return;
    const gst::Element made[] = {gst::Make("appsrc"), gst::Make("audioconvert"), gst::Make("audioresample"),
                                 gst::Make("opusenc"), gst::Make("rtpopuspay")};
    GstElement* source = gst::Add(Pipeline.get(), made[0]);
    GstElement* convert = gst::Add(Pipeline.get(), made[1]);
    GstElement* resample = gst::Add(Pipeline.get(), made[2]);
    GstElement* encoder = gst::Add(Pipeline.get(), made[3]);
    GstElement* payloader = gst::Add(Pipeline.get(), made[4]);

    // Start gives the feeder this same sample rate; if the two differed, the voice would play at
    // the wrong pitch and speed. audioresample then brings it to a rate that opusenc accepts.
    gst::Caps raw(gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING,
                                      "interleaved", "rate", G_TYPE_INT, AudioOutput::SampleRate(), "channels",
                                      G_TYPE_INT, 1, nullptr));
    // With do-timestamp off, appsrc does not stamp the buffers, so whoever pushes them has to
    // supply their times.
    g_object_set(source, "caps", raw.get(), "format", GST_FORMAT_TIME, "is-live", TRUE, "do-timestamp", FALSE, nullptr);
    // The offer names the source its packets carry; without that a browser, which tells the bundled audio lines
    // apart only by source, drops them all.
    const guint ssrc = g_random_int();
    g_object_set(payloader, "pt", OpusPayload, "ssrc", ssrc, nullptr);
    Link(source, convert);
    Link(convert, resample);
    Link(resample, encoder);
    Link(encoder, payloader);

    // Requested before any transceiver is added, the pad takes the first audio m-line.
    gst::Pad sink(gst_element_request_pad_simple(WebRtcBin, "sink_%u"));
    gst::Pad out(gst_element_get_static_pad(payloader, "src"));
    if (!sink || gst_pad_link(out.get(), sink.get()) != GST_PAD_LINK_OK)
        throw RtcError("the microphone does not reach the connection");
    // Named with its source, the track would otherwise go in a stream named after the connection's cname.
    if (HasProperty(sink.get(), "msid"))
        g_object_set(sink.get(), "msid", "-", nullptr);
    GstWebRTCRTPTransceiver* transceiver = nullptr;
    g_object_get(sink.get(), "transceiver", &transceiver, nullptr);
    gst::Object<GstWebRTCRTPTransceiver> owned(transceiver);
    gst::Caps preferences(gst_caps_from_string(OpusCaps));
    // This must be the number the payloader got: if packets carry source 1234, the offer has to
    // announce 1234.
    gst_caps_set_simple(preferences.get(), "ssrc", G_TYPE_UINT, ssrc, nullptr);
    g_object_set(transceiver, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDRECV, "codec-preferences",
                 preferences.get(), nullptr);
    // A borrowed pointer: the pipeline owns the element, and Stop clears this before letting the
    // pipeline go. Being set also tells Start to make a feeder.
    MicSource = source;
}

void PeerConnection::Impl::AddTransceivers()
{
    // The microphone stands in for the first audio entry. With a microphone, {Audio, Video, Audio}
    // adds only the video and the second audio here; without one, all three are added.
    bool microphoneSlotTaken = !Microphone;
    for (const Transceiver& wanted : Transceivers) {
        if (wanted.Kind == TrackKind::Audio && !microphoneSlotTaken) {
            microphoneSlotTaken = true;
            continue;
        }
        gst::Caps caps(gst_caps_from_string(wanted.Kind == TrackKind::Audio ? OpusCaps : VideoCaps));
        GstWebRTCRTPTransceiver* made = nullptr;
        g_signal_emit_by_name(WebRtcBin, "add-transceiver", ToGst(wanted.Direction), caps.get(), &made);
        if (!made)
            throw RtcError(fmt::format("the {} transceiver could not be added", Name(wanted.Kind)));
        // The signal returns a reference for the caller; webrtcbin keeps its own.
        gst_object_unref(made);
    }
}

void PeerConnection::Impl::AddChannels()
{
    for (const auto& channel : Channels)
        DataChannel::Link::Open(WebRtcBin, channel, Bridge);
}

void PeerConnection::Impl::Start()
{
    if (gst_element_set_state(Pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
        throw RtcError("the media engine does not play");
    // Made only once the pipeline has accepted PLAYING, because appsrc refuses buffers while it is
    // stopped.
    if (MicSource)
        Feeder = std::make_unique<AudioFeeder>(Microphone->_pipe, MicSource, AudioOutput::SampleRate());

    gst::Object<GstClock> clock(gst_system_clock_obtain());
    // The first tick is due at once, then one follows each second until Close unschedules the
    // timer.
    SilenceTimer = gst_clock_new_periodic_id(clock.get(), gst_clock_get_time(clock.get()), GST_SECOND);
    gst_clock_id_wait_async(SilenceTimer, &OnSilenceTick, new std::shared_ptr<PeerBridge>(Bridge),
                            &gst::Signals::ReleasePlain<PeerBridge>);
}

// Puts an arrival probe on each nicesrc, the point where the peer's data enters the pipeline. It
// runs after either description is applied, since webrtcbin creates transports as descriptions
// come in; the mark keeps a later run from probing the same element twice.
void PeerConnection::Impl::WatchTransport()
{
    // A posted result can still run after Close, when the pipeline is gone.
    if (!Pipeline)
        return;
    static constexpr const char* Mark = "engine-arrival-probe";
    ForEachElement(Pipeline.get(), [this](GstElement* element) {
        if (!IsFactory(element, "nicesrc") || g_object_get_data(G_OBJECT(element), Mark))
            return;
        g_object_set_data(G_OBJECT(element), Mark, GINT_TO_POINTER(1));
        gst::Pad pad(gst_element_get_static_pad(element, "src"));
        if (pad)
            gst_pad_add_probe(pad.get(), GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                              &OnArrival, new std::shared_ptr<PeerBridge>(Bridge),
                              &gst::Signals::ReleasePlain<PeerBridge>);
    });
}

void PeerConnection::Impl::Close()
{
    if (Closed)
        return;
    // Set first, so that a repeated or nested call returns at once. Closing on the bridge likewise
    // keeps OnPadAdded from adding branches to a pipeline about to stop.
    Closed = true;
    Bridge->Closing = true;
    Bridge->Watching = false;
    // The feeder was given MicSource, so it has to go while that element still exists.
    Feeder.reset();
    if (SilenceTimer) {
        gst_clock_id_unschedule(SilenceTimer);
        gst_clock_id_unref(SilenceTimer);
        SilenceTimer = nullptr;
    }
    // With the handlers gone, state changes caused by the shutdown itself are not reported as
    // news.
    Handlers.DisconnectAll();
    if (Pipeline)
        Stop();
    for (const auto& channel : Channels)
        DataChannel::Link::End(channel);
    FailPending();
    // Remembered before the overwrite, so that a connection already in Closed does not announce it
    // again. The event is posted, not raised here, so handlers run outside Close; by then the
    // connection or its owner may be gone, hence both checks.
    const bool wasClosed = State == PeerConnectionState::Closed;
    State = PeerConnectionState::Closed;
    if (!wasClosed)
        if (auto queue = Bridge->Queue.lock())
            queue->Post([weak = weak_from_this()] {
                if (auto impl = weak.lock(); impl && impl->Owner)
                    impl->Owner->OnConnectionStateChange.Raise(PeerConnectionState::Closed);
            });
}

void PeerConnection::Impl::Stop()
{
    // Stopping while a message is on its way into the association deadlocks, unless its encoder is flushed first.
    ForEachElement(Pipeline.get(), [](GstElement* element) {
        if (!IsFactory(element, "sctpenc"))
            return;
        GstIterator* pads = gst_element_iterate_sink_pads(element);
        gst_iterator_foreach(
            pads,
            [](const GValue* item, gpointer) {
                // Sending takes ownership of the event, so each pad needs a fresh one.
                gst_pad_send_event(GST_PAD(g_value_get_object(item)), gst_event_new_flush_start());
            },
            nullptr);
        gst_iterator_free(pads);
    });
    // Streaming stops here, before the borrowed pointers below are cleared and the pipeline is
    // released.
    gst_element_set_state(Pipeline.get(), GST_STATE_NULL);
    gst::Bus bus(gst_element_get_bus(Pipeline.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
    Bridge->WebRtcBin = nullptr;
    WebRtcBin = nullptr;
    MicSource = nullptr;
    Pipeline.reset();
}

void PeerConnection::Impl::FailPending()
{
    auto pending = std::move(Pending);
    // A moved-from container is valid but unspecified; clearing makes it certainly empty.
    Pending.clear();
    auto queue = Bridge->Queue.lock();
    // Without a queue there is nowhere to run the completions, so they are dropped unsettled.
    if (!queue)
        return;
    const auto error = std::make_exception_ptr(RtcError("the connection was closed"));
    for (auto& fail : pending)
        queue->Post([fail = std::move(fail), error] { fail(error); });
}

} // namespace engine
