#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

class AudioClip;
class AudioStreamReader;

/// Carries a stream of samples, at the output's rate, from one writer thread (a decoder, say) to any number of
/// sources, each reading at its own pace: the way to play a remote voice. A reader waits until `latencyFrames` have
/// gathered before it plays, goes quiet and gathers again when the writer falls behind, and, once playing, skips
/// back to `latencyFrames` behind the writer when it has fallen more than twice that and two mixer blocks behind, so
/// that a stall does not add to a voice's delay for good; a writer whose clock runs a little fast is followed by
/// skipping the few frames a reader gathers beyond what it first needed. Nothing locks or allocates once it is made.
class AudioRing : public std::enable_shared_from_this<AudioRing> {
public:
    static std::shared_ptr<AudioRing> Create(int channels, int capacityFrames = 24000, int latencyFrames = 1920);

    /// From the one writer thread.
    void Write(const float* samples, int frames);
    std::int64_t FramesWritten() const { return _written.load(std::memory_order_acquire); }

    /// A streaming clip whose every source reads this ring from where the writer is when it starts playing.
    std::shared_ptr<AudioClip> Clip(std::string name);
    std::unique_ptr<AudioStreamReader> OpenReader();

    int Channels() const { return _channels; }
    /// How far behind the writer a playing reader may fall before it skips ahead, in frames.
    std::int64_t MostBehind() const;

private:
    class Reader;
    AudioRing(int channels, int capacityFrames, int latencyFrames);

    int _channels;
    int _capacity;
    int _latency;
    std::unique_ptr<std::atomic<float>[]> _samples;
    std::atomic<std::int64_t> _written = 0;
};

} // namespace engine
