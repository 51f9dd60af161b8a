#pragma once

namespace engine {

/// Supplies a streaming clip's samples to one source. `Read` runs on the mixing thread, so it must not lock,
/// allocate, log or wait; it is destroyed on the main thread once the mixer no longer uses it.
class AudioStreamReader {
public:
    virtual ~AudioStreamReader() = default;
    /// Fills up to `frames` interleaved frames and returns how many it filled; the mixer plays silence for the
    /// rest, so a stream that has run dry simply goes quiet until more arrives.
    virtual int Read(float* samples, int frames) = 0;
};

} // namespace engine
