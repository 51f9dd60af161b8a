#pragma once

#include "Audio/AudioFilter.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>

namespace engine::audio {

/// Hears a source for the lip-sync analyser: on the mixing thread it copies each block, folded to one channel,
/// into a ring that the main thread drains; the sound itself goes on unchanged. When the main thread falls more
/// than half the ring behind, it skips ahead to the newest half.
class LipSyncFeed final : public AudioFilter {
public:
    /// About 0.7 s at 48 kHz: frames may stall that long without a gap in the analysis.
    static constexpr int Capacity = 32768;

    LipSyncFeed();
    void Process(float* samples, int frames, int channels) override;

    /// Main thread: copies up to `out.size()` of the oldest unread samples and returns how many.
    int Read(std::span<float> out);

private:
    // Atomic so that a reader lapped by the writer reads a stale sample, not a torn one; relaxed floats cost what
    // plain ones do.
    std::unique_ptr<std::atomic<float>[]> _ring;
    std::atomic<std::int64_t> _written = 0;
    std::int64_t _read = 0;
};

} // namespace engine::audio
