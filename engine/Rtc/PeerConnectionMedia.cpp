#include "Audio/AudioOutput.h"
#include "Audio/AudioRing.h"
#include "Core/Log.h"
#include "Rtc/Gst/PeerConnectionImpl.h"
#include "Rtc/RemoteAudioTrack.h"
#include "Rtc/RemoteVideoTrack.h"
#include "Rtc/TrackFeeds.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <initializer_list>
#include <string_view>

namespace engine {
namespace {

// A remote voice or the host's sound: stereo at the output's rate, half a second of room, 40 ms gathered
// before a source starts to play. The connection's jitter buffer holds packets back only while one before them
// is missing, so this alone evens out the network and the sender's pace, besides bridging the decoder's 20 ms
// packets and the mixer's blocks (two blocks may go between packets). With 30 ms it runs dry every few seconds
// on a busy machine.
constexpr int RingChannels = 2;
constexpr int RingCapacityFrames = 24000;
constexpr int RingLatencyFrames = 1920;

/// The decoding elements of one codec, after the queue and before the conversion to what the engine takes.
struct Decoder {
    std::string_view EncodingName;
    TrackKind Kind;
    std::initializer_list<const char*> Elements;
};

constexpr Decoder Decoders[] = {
    {"OPUS", TrackKind::Audio, {"rtpopusdepay", "opusdec"}},
    {"VP8", TrackKind::Video, {"rtpvp8depay", "vp8dec"}},
    {"H264", TrackKind::Video, {"rtph264depay", "h264parse", "avdec_h264"}},
};

struct PadInfo {
    std::string Media;
    std::string EncodingName;
    std::string Mid;
    std::string Msid;
    std::string Name;
};

std::string StringProperty(gpointer object, const char* name)
{
    if (!object || !g_object_class_find_property(G_OBJECT_GET_CLASS(object), name))
        return "";
    gchar* value = nullptr;
    g_object_get(object, name, &value, nullptr);
    gst::Text owned(value);
    return value ? value : "";
}

PadInfo Describe(GstPad* pad)
{
    PadInfo info;
    gst::Caps caps(gst_pad_get_current_caps(pad));
    if (!caps)
        caps.reset(gst_pad_query_caps(pad, nullptr));
    if (caps && gst_caps_get_size(caps.get()) > 0) {
        const GstStructure* structure = gst_caps_get_structure(caps.get(), 0);
        if (const gchar* media = gst_structure_get_string(structure, "media"))
            info.Media = media;
        if (const gchar* name = gst_structure_get_string(structure, "encoding-name"))
            info.EncodingName = name;
    }
    GObject* transceiver = nullptr;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(pad), "transceiver"))
        g_object_get(pad, "transceiver", &transceiver, nullptr);
    info.Mid = StringProperty(transceiver, "mid");
    if (transceiver)
        g_object_unref(transceiver);
    // The pad names only the stream, or the stream and the track.
    info.Msid = StringProperty(pad, "msid");
    info.Msid = info.Msid.substr(0, info.Msid.find(' '));
    info.Name = GST_OBJECT_NAME(pad);
    return info;
}

GstFlowReturn OnVideoSample(GstAppSink* sink, gpointer data)
{
    gst::Sample sample(gst_app_sink_pull_sample(sink));
    if (!sample)
        return GST_FLOW_OK;
    GstVideoInfo info;
    if (!gst_video_info_from_caps(&info, gst_sample_get_caps(sample.get())))
        return GST_FLOW_OK;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, gst_sample_get_buffer(sample.get()), GST_MAP_READ))
        return GST_FLOW_OK;
    gst::Signals::From<RemoteVideoTrack::Feed>(data).Deliver(
        static_cast<const std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)), GST_VIDEO_FRAME_WIDTH(&frame),
        GST_VIDEO_FRAME_HEIGHT(&frame), GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0));
    gst_video_frame_unmap(&frame);
    return GST_FLOW_OK;
}

GstFlowReturn OnAudioSample(GstAppSink* sink, gpointer data)
{
    gst::Sample sample(gst_app_sink_pull_sample(sink));
    if (!sample)
        return GST_FLOW_OK;
    gst::MappedBuffer buffer(gst_sample_get_buffer(sample.get()));
    if (buffer.Valid())
        gst::Signals::From<AudioRing>(data).Write(reinterpret_cast<const float*>(buffer.Data()),
                                                  static_cast<int>(buffer.Size() / (sizeof(float) * RingChannels)));
    return GST_FLOW_OK;
}

template <class State>
void Deliver(GstElement* appsink, GstFlowReturn (*onSample)(GstAppSink*, gpointer), const std::shared_ptr<State>& state)
{
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = onSample;
    gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, new std::shared_ptr<State>(state),
                               &gst::Signals::ReleasePlain<State>);
}

gst::Element Sink(TrackKind kind)
{
    gst::Element sink = gst::Make("appsink");
    gst::Caps caps(kind == TrackKind::Video
                       ? gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "RGBA", nullptr)
                       : gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "F32LE", "layout", G_TYPE_STRING,
                                             "interleaved", "rate", G_TYPE_INT, AudioOutput::SampleRate(), "channels",
                                             G_TYPE_INT, RingChannels, nullptr));
    // Video keeps only the newest picture; sound keeps everything, the ring absorbs it.
    g_object_set(sink.get(), "caps", caps.get(), "sync", FALSE, "async", FALSE, "max-buffers",
                 kind == TrackKind::Video ? 1u : 0u, "drop", kind == TrackKind::Video, nullptr);
    return sink;
}

/// A queue that keeps a few decoded pictures and drops the oldest, so that a slow conversion never holds the
/// decoder back.
gst::Element PictureQueue()
{
    gst::Element queue = gst::Make("queue");
    g_object_set(queue.get(), "leaky", 2 /* downstream */, "max-size-buffers", 4u, "max-size-bytes", 0u,
                 "max-size-time", guint64{0}, nullptr);
    return queue;
}

/// Makes the chain from the pad to an app sink: a queue, the codec's depayloader and decoder, for video a queue of
/// pictures, conversion on the streaming thread, and the sink. Returns the sink. Nothing is dropped before the
/// decoder: a lost packet would spoil its picture and every one after it that refers to it, until the next key
/// frame.
GstElement* BuildBranch(GstElement* pipeline, GstPad* pad, const Decoder& decoder)
{
    std::vector<gst::Element> made;
    made.push_back(gst::Make("queue"));
    for (const char* factory : decoder.Elements)
        made.push_back(gst::Make(factory));
    if (decoder.Kind == TrackKind::Video) {
        made.push_back(PictureQueue());
        made.push_back(gst::Make("videoconvert"));
    } else {
        made.push_back(gst::Make("audioconvert"));
        made.push_back(gst::Make("audioresample"));
    }
    made.push_back(Sink(decoder.Kind));

    std::vector<GstElement*> chain;
    for (const gst::Element& element : made)
        chain.push_back(gst::Add(pipeline, element));
    for (std::size_t i = 0; i + 1 < chain.size(); ++i)
        if (!gst_element_link(chain[i], chain[i + 1]))
            throw RtcError(fmt::format("the {} branch does not link", decoder.EncodingName));
    for (GstElement* element : chain)
        gst_element_sync_state_with_parent(element);
    gst::Pad entry(gst_element_get_static_pad(chain.front(), "sink"));
    if (gst_pad_link(pad, entry.get()) != GST_PAD_LINK_OK)
        throw RtcError(fmt::format("the {} track does not reach its decoder", decoder.EncodingName));
    return chain.back();
}

// Media we cannot decode still has to flow somewhere, or the stack stalls.
void Discard(GstElement* pipeline, GstPad* pad)
{
    const gst::Element made = gst::Make("fakesink");
    GstElement* sink = gst::Add(pipeline, made);
    g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
    gst_element_sync_state_with_parent(sink);
    gst::Pad entry(gst_element_get_static_pad(sink, "sink"));
    gst_pad_link(pad, entry.get());
}

const Decoder* DecoderFor(const PadInfo& info)
{
    for (const Decoder& decoder : Decoders)
        if (g_ascii_strcasecmp(info.EncodingName.c_str(), decoder.EncodingName.data()) == 0
            && info.Media == Name(decoder.Kind))
            return &decoder;
    return nullptr;
}

void AddTrack(GstElement* pipeline, GstPad* pad, PeerBridge& bridge)
{
    const PadInfo info = Describe(pad);
    const Decoder* decoder = DecoderFor(info);
    if (!decoder) {
        Log::Warning("[PeerConnection] a {} track in {} cannot be decoded; ignored", info.Media, info.EncodingName);
        Discard(pipeline, pad);
        return;
    }
    GstElement* sink = BuildBranch(pipeline, pad, *decoder);
    if (decoder->Kind == TrackKind::Video) {
        auto feed = std::make_shared<RemoteVideoTrack::Feed>();
        feed->Queue = bridge.Queue;
        Deliver(sink, &OnVideoSample, feed);
        bridge.Post([info, feed, codec = std::string(decoder->EncodingName)](PeerConnection::Impl& impl) {
            impl.AnnounceVideo(info.Name, codec, feed, info.Mid, info.Msid);
        });
        return;
    }
    auto ring = AudioRing::Create(RingChannels, RingCapacityFrames, RingLatencyFrames);
    Deliver(sink, &OnAudioSample, ring);
    bridge.Post([info, ring](PeerConnection::Impl& impl) { impl.AnnounceAudio(info.Name, ring, info.Mid, info.Msid); });
}

} // namespace

void OnPadAdded(GstElement* webrtcbin, GstPad* pad, gpointer data)
{
    if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC)
        return;
    auto& bridge = gst::Signals::From<PeerBridge>(data);
    if (bridge.Closing.load())
        return;
    GstElement* pipeline = GST_ELEMENT(GST_OBJECT_PARENT(webrtcbin));
    try {
        AddTrack(pipeline, pad, bridge);
    } catch (const std::exception& error) {
        Log::Warning("[PeerConnection] a remote track is lost: {}", error.what());
    }
}

void PeerConnection::Impl::AnnounceVideo(std::string id, std::string codec,
                                         std::shared_ptr<RemoteVideoTrack::Feed> feed, std::string mid,
                                         std::string padMsid)
{
    auto track = std::shared_ptr<RemoteVideoTrack>(new RemoteVideoTrack(std::move(id), std::move(codec), feed));
    {
        std::lock_guard lock(feed->Lock);
        feed->Track = track;
    }
    AnnounceTrack(std::move(track), std::move(mid), std::move(padMsid));
}

void PeerConnection::Impl::AnnounceAudio(std::string id, std::shared_ptr<AudioRing> ring, std::string mid,
                                         std::string padMsid)
{
    auto track = std::shared_ptr<RemoteAudioTrack>(new RemoteAudioTrack(std::move(id), std::move(ring)));
    AnnounceTrack(std::move(track), std::move(mid), std::move(padMsid));
}

} // namespace engine
