#include "Rtc/Gst/Runtime.h"

#include "Core/Log.h"
#include "Rtc/Gst/GstOwned.h"
#include "Rtc/PeerConnection.h"
#include "Rtc/RtcTypes.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace engine {
namespace gst {
namespace {

// Everything a connection may build, so that none of it is read from disk while a room is joining.
constexpr const char* Plugins[] = {
    "coreelements",
    "app",
    "nice",
    "webrtc",
    "dtls",
    "srtp",
    "sctp",
    "rtpmanager",
    "rtp",
    "opus",
    "vpx",
    "libav",
    "videoparsersbad",
    "videoconvertscale",
    "audioconvert",
    "audioresample",
};

struct Loader {
    std::once_flag Started;
    std::atomic<bool> Done = false;
    std::mutex Joining;
    std::thread Worker;

    ~Loader() { Join(); }

    void Join()
    {
        const std::lock_guard lock(Joining);
        if (Worker.joinable())
            Worker.join();
    }

    void Run()
    {
        gst_init(nullptr, nullptr);
        for (const char* name : Plugins) {
            if (GstPlugin* plugin = gst_plugin_load_by_name(name))
                gst_object_unref(plugin);
            else
                Log::Warning("[WebRtc] media plugin {} is missing", name);
        }
        WarmCertificate();
        Done.store(true, std::memory_order_release);
    }

    // The secure transport makes its key pair the first time one is asked for, which takes a while.
    static void WarmCertificate()
    {
        GstElement* decoder = gst_element_factory_make("dtlsdec", nullptr);
        if (!decoder)
            return;
        gst_object_ref_sink(decoder);
        gchar* pem = nullptr;
        g_object_get(decoder, "pem", &pem, nullptr);
        g_free(pem);
        gst_object_unref(decoder);
    }
};

Loader& TheLoader()
{
    static Loader loader;
    return loader;
}

} // namespace

void StartLoading()
{
    Loader& loader = TheLoader();
    std::call_once(loader.Started, [&loader] { loader.Worker = std::thread([&loader] { loader.Run(); }); });
}

void FinishLoading()
{
    TheLoader().Join();
}

bool Loaded()
{
    return TheLoader().Done.load(std::memory_order_acquire);
}

Element Make(const char* factory)
{
    GstElement* element = gst_element_factory_make(factory, nullptr);
    if (!element)
        throw RtcError(fmt::format("the media element {} is missing", factory));
    return Element(GST_ELEMENT(gst_object_ref_sink(element)));
}

GstElement* Add(GstElement* bin, const Element& element)
{
    gst_bin_add(GST_BIN(bin), element.get());
    return element.get();
}

} // namespace gst

void WebRtc::Preload()
{
    gst::StartLoading();
}

void WebRtc::FinishPreload()
{
    gst::FinishLoading();
}

} // namespace engine
