#pragma once

namespace engine {

/// Changes a source's samples on the mixing thread, after its volume and before distance and direction are
/// applied. `Process` must not lock, allocate, log or wait; share values with the main thread through atomics,
/// which then apply from the next block. A filter is destroyed on the main thread once the mixer has let go of it.
class AudioFilter {
public:
    virtual ~AudioFilter() = default;
    /// `samples` holds `frames` interleaved frames of `channels` channels at the output's rate; change them in place.
    virtual void Process(float* samples, int frames, int channels) = 0;
};

} // namespace engine
