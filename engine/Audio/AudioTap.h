#pragma once

namespace engine {

/// Takes a source's samples on the mixing thread in place of the loudspeakers: a source with a tap, such as the
/// one that feeds an outgoing voice track, is not heard locally. `Write` must not lock, allocate, log or wait.
class AudioTap {
public:
    virtual ~AudioTap() = default;
    /// `frames` interleaved frames of `channels` channels at `sampleRate`, after the source's volume and filters.
    virtual void Write(const float* samples, int frames, int channels, int sampleRate) = 0;
};

} // namespace engine
