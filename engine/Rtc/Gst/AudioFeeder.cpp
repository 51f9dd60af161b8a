#include "Audio/AudioStreamReader.h"
#include "Rtc/Gst/PeerConnectionImpl.h"
#include "Rtc/TrackFeeds.h"

#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <chrono>

namespace engine {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr milliseconds BlockLength{10};
// After a stall the feeder starts afresh rather than pushing a burst to catch up.
constexpr milliseconds MaxLag{200};

} // namespace

AudioFeeder::AudioFeeder(std::shared_ptr<LocalAudioTrack::Pipe> pipe, GstElement* appsrc, int sampleRate)
    : _pipe(std::move(pipe))
    , _appsrc(GST_ELEMENT(gst_object_ref(appsrc)))
    , _sampleRate(sampleRate)
{
    _thread = std::thread([this] { Run(); });
}

AudioFeeder::~AudioFeeder()
{
    {
        std::lock_guard lock(_lock);
        _stop = true;
    }
    _wake.notify_all();
    _thread.join();
}

void AudioFeeder::Run()
{
    const int frames = static_cast<int>(_sampleRate * BlockLength.count() / 1000);
    std::vector<float> block(static_cast<std::size_t>(frames));
    auto next = steady_clock::now();
    std::unique_lock lock(_lock);
    while (!_stop) {
        next += BlockLength;
        if (_wake.wait_until(lock, next, [this] { return _stop; }))
            break;
        if (steady_clock::now() - next > MaxLag)
            next = steady_clock::now();
        lock.unlock();
        const int got = _pipe->Reader->Read(block.data(), frames);
        std::fill(block.begin() + std::max(got, 0), block.end(), 0.0f);
        // A disabled track still sends, in silence, so the peer's timing holds.
        if (!_pipe->Enabled.load(std::memory_order_relaxed))
            std::fill(block.begin(), block.end(), 0.0f);
        PushBlock(block);
        lock.lock();
    }
}

void AudioFeeder::PushBlock(std::vector<float>& block)
{
    const gsize bytes = block.size() * sizeof(float);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_fill(buffer, 0, block.data(), bytes);
    if (!GST_CLOCK_TIME_IS_VALID(_base)) {
        _base = gst_element_get_current_running_time(_appsrc.get());
        if (!GST_CLOCK_TIME_IS_VALID(_base))
            _base = 0;
    }
    GST_BUFFER_PTS(buffer) = _base + gst_util_uint64_scale(_framesPushed, GST_SECOND, _sampleRate);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(block.size(), GST_SECOND, _sampleRate);
    _framesPushed += block.size();
    gst_app_src_push_buffer(GST_APP_SRC(_appsrc.get()), buffer);
}

} // namespace engine
