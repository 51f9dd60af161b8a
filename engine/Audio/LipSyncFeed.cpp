#include "Audio/LipSyncFeed.h"

#include <algorithm>

namespace engine::audio {

LipSyncFeed::LipSyncFeed()
    : _ring(std::make_unique<std::atomic<float>[]>(Capacity))
{
}

void LipSyncFeed::Process(float* samples, int frames, int channels)
{
    const std::int64_t start = _written.load(std::memory_order_relaxed);
    const float share = 1.0F / static_cast<float>(std::max(channels, 1));
    for (int i = 0; i < frames; ++i) {
        float sum = 0;
        for (int c = 0; c < channels; ++c)
            sum += samples[i * channels + c];
        _ring[(start + i) % Capacity].store(sum * share, std::memory_order_relaxed);
    }
    _written.store(start + frames, std::memory_order_release);
}

int LipSyncFeed::Read(std::span<float> out)
{
    const std::int64_t written = _written.load(std::memory_order_acquire);
    // Half a ring behind is as far back as a sample can be trusted not to be overwritten while it is copied.
    if (written - _read > Capacity / 2)
        _read = written - Capacity / 2;
    const auto count = static_cast<int>(std::min<std::int64_t>(written - _read, static_cast<std::int64_t>(out.size())));
    for (int i = 0; i < count; ++i)
        out[i] = _ring[(_read + i) % Capacity].load(std::memory_order_relaxed);
    _read += count;
    return count;
}

} // namespace engine::audio
