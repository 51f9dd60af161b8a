#pragma once

#include <gst/gst.h>
#include <gst/sdp/sdp.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>

#include <memory>
#include <utility>
#include <vector>

namespace engine::gst {

/// Frees a handle with the library's own function; what every owner below is made of.
template <auto Free>
struct Freer {
    template <class T>
    void operator()(T* handle) const
    {
        if (handle)
            Free(handle);
    }
};

inline void UnrefObject(gpointer object)
{
    gst_object_unref(object);
}
inline void UnrefCaps(GstCaps* caps)
{
    gst_caps_unref(caps);
}
inline void UnrefPromise(GstPromise* promise)
{
    gst_promise_unref(promise);
}
inline void UnrefSample(GstSample* sample)
{
    gst_sample_unref(sample);
}

template <class T>
using Object = std::unique_ptr<T, Freer<UnrefObject>>;
using Element = Object<GstElement>;
using Pad = Object<GstPad>;
using Bus = Object<GstBus>;
using Caps = std::unique_ptr<GstCaps, Freer<UnrefCaps>>;
using Structure = std::unique_ptr<GstStructure, Freer<gst_structure_free>>;
using Sdp = std::unique_ptr<GstSDPMessage, Freer<gst_sdp_message_free>>;
using Description = std::unique_ptr<GstWebRTCSessionDescription, Freer<gst_webrtc_session_description_free>>;
using Promise = std::unique_ptr<GstPromise, Freer<UnrefPromise>>;
using Sample = std::unique_ptr<GstSample, Freer<UnrefSample>>;
using Bytes = std::unique_ptr<GBytes, Freer<g_bytes_unref>>;
using Error = std::unique_ptr<GError, Freer<g_error_free>>;
using Text = std::unique_ptr<gchar, Freer<g_free>>;

/// A mapped buffer, unmapped when it goes.
class MappedBuffer {
public:
    explicit MappedBuffer(GstBuffer* buffer)
        : _buffer(buffer)
    {
        _mapped = buffer && gst_buffer_map(buffer, &_info, GST_MAP_READ);
    }
    ~MappedBuffer()
    {
        if (_mapped)
            gst_buffer_unmap(_buffer, &_info);
    }
    MappedBuffer(const MappedBuffer&) = delete;
    MappedBuffer& operator=(const MappedBuffer&) = delete;

    bool Valid() const { return _mapped; }
    const guint8* Data() const { return _info.data; }
    gsize Size() const { return _info.size; }

private:
    GstBuffer* _buffer;
    GstMapInfo _info{};
    bool _mapped = false;
};

/// Signal handlers whose user data is a shared state: each handler holds its own reference, dropped when the
/// handler is disconnected, so a callback still running on a library thread never outlives what it touches.
class Signals {
public:
    Signals() = default;
    Signals(const Signals&) = delete;
    Signals& operator=(const Signals&) = delete;
    ~Signals() { DisconnectAll(); }

    template <class State>
    void Connect(gpointer instance, const char* signal, GCallback callback, const std::shared_ptr<State>& state)
    {
        auto* data = new std::shared_ptr<State>(state);
        const gulong id = g_signal_connect_data(instance, signal, callback, data, &Release<State>, GConnectFlags{});
        if (id == 0) {
            delete data;
            return;
        }
        _handlers.emplace_back(static_cast<GObject*>(g_object_ref(instance)), id);
    }

    void DisconnectAll()
    {
        for (auto& [instance, id] : _handlers) {
            if (g_signal_handler_is_connected(instance, id))
                g_signal_handler_disconnect(instance, id);
            g_object_unref(instance);
        }
        _handlers.clear();
    }

    /// The state a callback was given.
    template <class State>
    static State& From(gpointer data)
    {
        return **static_cast<std::shared_ptr<State>*>(data);
    }

    template <class State>
    static void Release(gpointer data, GClosure*)
    {
        delete static_cast<std::shared_ptr<State>*>(data);
    }

    template <class State>
    static void ReleasePlain(gpointer data)
    {
        delete static_cast<std::shared_ptr<State>*>(data);
    }

private:
    std::vector<std::pair<GObject*, gulong>> _handlers;
};

/// Creates an element of a factory, with a reference of its own, or throws when the plugin is missing.
Element Make(const char* factory);
/// Adds the element to the bin, which keeps it; the pointer stays valid while the bin lives.
GstElement* Add(GstElement* bin, const Element& element);

} // namespace engine::gst
