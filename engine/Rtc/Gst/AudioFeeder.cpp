#include "Audio/AudioStreamReader.h"
#include "Rtc/Gst/PeerConnectionImpl.h"
#include "Rtc/TrackFeeds.h"

#include <gst/app/gstappsrc.h>

#include <algorithm>
#include <chrono>

namespace engine {
namespace {

using std::chrono::steady_clock;

// Without a block for this long, the source has stopped making sound, and silence takes its place.
constexpr std::chrono::milliseconds SilenceAfter{30};
// The most taken at once.
constexpr int MostFrames = 4800;
// How far the samples' times may keep ahead of the clock. The connection sends each packet at its time, so sound
// dated ahead of the clock waits: a mixer whose device's clock runs a little fast would add to the delay minute by
// minute. The least lead over a stretch shows it (a device that takes several blocks at once leads by more for a
// moment, and that is no drift); beyond this the oldest samples are skipped, a few milliseconds at a time.
constexpr GstClockTimeDiff MostAhead = 10 * GST_MSECOND;
constexpr int StretchSeconds = 2;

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
    _stop = true;
    _pipe->Written.release();
    _thread.join();
}

void AudioFeeder::Run()
{
    std::vector<float> block(MostFrames);
    auto sentUntil = steady_clock::now();
    bool sounding = false;
    while (!_stop.load(std::memory_order_relaxed)) {
        _pipe->Written.try_acquire_for(SilenceAfter);
        if (_stop.load(std::memory_order_relaxed))
            break;
        const auto now = steady_clock::now();
        int frames = std::max(_pipe->Reader->Read(block.data(), MostFrames), 0);
        if (frames > 0) {
            sentUntil = now;
            sounding = true;
        } else if (now - sentUntil >= SilenceAfter) {
            if (sounding)
                _pipe->Gaps.fetch_add(1, std::memory_order_relaxed);
            sounding = false;
            // Silence for the time that passed without sound, so the peer's timing holds.
            const auto quiet = std::chrono::duration<double>(now - sentUntil).count();
            frames = std::min(MostFrames, static_cast<int>(quiet * _sampleRate));
            std::fill_n(block.begin(), frames, 0.0F);
            sentUntil += std::chrono::duration_cast<steady_clock::duration>(
                std::chrono::duration<double>(static_cast<double>(frames) / _sampleRate));
        }
        const int skipped = Overshoot(frames);
        frames -= skipped;
        if (frames == 0)
            continue;
        // A disabled track still sends, in silence, so the peer's timing holds.
        if (!_pipe->Enabled.load(std::memory_order_relaxed))
            std::fill_n(block.begin() + skipped, frames, 0.0F);
        Push(block.data() + skipped, frames);
    }
}

int AudioFeeder::Overshoot(int frames)
{
    const GstClockTime now = gst_element_get_current_running_time(_appsrc.get());
    const auto duration = [this](std::uint64_t count) { return gst_util_uint64_scale(count, GST_SECOND, _sampleRate); };
    if (!GST_CLOCK_TIME_IS_VALID(_base)) {
        // The first samples end now, however many came at once.
        const GstClockTime length = duration(static_cast<std::uint64_t>(frames));
        _base = GST_CLOCK_TIME_IS_VALID(now) && now > length ? now - length : 0;
        return 0;
    }
    if (!GST_CLOCK_TIME_IS_VALID(now))
        return 0;
    const GstClockTime end = _base + duration(_framesPushed + static_cast<std::uint64_t>(frames));
    _leastAhead = std::min(_leastAhead, GST_CLOCK_DIFF(now, end));
    _stretchFrames += static_cast<std::uint64_t>(frames);
    if (_stretchFrames < static_cast<std::uint64_t>(StretchSeconds * _sampleRate))
        return 0;
    const GstClockTimeDiff least = _leastAhead;
    _leastAhead = G_MAXINT64;
    _stretchFrames = 0;
    if (least <= MostAhead)
        return 0;
    const auto over = static_cast<int>(
        gst_util_uint64_scale(static_cast<guint64>(least - MostAhead), static_cast<guint64>(_sampleRate), GST_SECOND));
    return std::min(over, frames);
}

void AudioFeeder::Push(const float* samples, int frames)
{
    const gsize bytes = static_cast<gsize>(frames) * sizeof(float);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    gst_buffer_fill(buffer, 0, samples, bytes);
    GST_BUFFER_PTS(buffer) = _base + gst_util_uint64_scale(_framesPushed, GST_SECOND, _sampleRate);
    GST_BUFFER_DURATION(buffer) = gst_util_uint64_scale(static_cast<guint64>(frames), GST_SECOND, _sampleRate);
    _framesPushed += static_cast<std::uint64_t>(frames);
    gst_app_src_push_buffer(GST_APP_SRC(_appsrc.get()), buffer);
}

} // namespace engine
