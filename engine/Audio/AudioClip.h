#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace engine {

class AudioStreamReader;

/// A sound: interleaved float samples with a channel count (1 or 2) and a sample rate. Clips are shared
/// (`std::shared_ptr`) and may be playing on several sources at once.
///
/// Three kinds:
/// - a sample clip, built in code or decoded from a WAV file; `SetData` may replace samples while it plays;
/// - a live clip, a looping buffer that a capture writes into as it goes (the microphone's); a source that plays
///   it stays about 32 ms behind the newest sample, and goes quiet while the capture stalls or after it stops;
/// - a streaming clip, whose samples a reader supplies on the mixing thread (a remote voice, say). It has no
///   length, never ends, plays at the output's rate and ignores pitch.
class AudioClip {
public:
    using ReaderFactory = std::function<std::unique_ptr<AudioStreamReader>()>;

    /// A silent sample clip of `frames` sample frames. Throws std::invalid_argument for 0 or more than 2 channels,
    /// a rate that is not positive or a negative length.
    static std::shared_ptr<AudioClip> Create(std::string name, int frames, int channels, int sampleRate);
    /// A sample clip holding these interleaved samples; a trailing partial frame is dropped.
    static std::shared_ptr<AudioClip> FromSamples(std::string name, std::span<const float> samples, int channels,
                                                  int sampleRate);
    /// A streaming clip: each source that plays it opens a reader of its own (on the main thread), so one stream
    /// can feed several sources. The rate must be the output's (`AudioOutput::SampleRate`).
    static std::shared_ptr<AudioClip> CreateStream(std::string name, int channels, int sampleRate,
                                                   ReaderFactory openReader);
    /// A WAV file's sound: PCM of 8, 16, 24 or 32 bits or 32-bit float, one or two channels. Throws
    /// std::runtime_error, naming what is wrong, for anything else or for a damaged file.
    static std::shared_ptr<AudioClip> FromWav(std::string name, std::string_view bytes);
    static std::shared_ptr<AudioClip> LoadWav(const std::filesystem::path& path);

    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;
    ~AudioClip();

    const std::string& Name() const { return _name; }
    int Channels() const { return _channels; }
    int Frequency() const { return _sampleRate; }
    /// Sample frames; 0 for a streaming clip.
    int Samples() const { return _frames; }
    float Length() const { return static_cast<float>(_frames) / static_cast<float>(_sampleRate); }
    bool IsStream() const { return static_cast<bool>(_openReader); }
    bool IsLive() const { return _live; }

    /// Copies interleaved samples out, starting at sample frame `offsetFrames` and wrapping at the clip's end, so
    /// a looping capture can be read across its seam. False (and `out` untouched) for a streaming clip.
    bool GetData(std::span<float> out, int offsetFrames) const;
    /// Writes interleaved samples in, starting at `offsetFrames` and wrapping at the end. Safe while playing.
    bool SetData(std::span<const float> samples, int offsetFrames);

    /// For a live clip: sample frames written since the capture began (it wraps in the clip every `Samples()`).
    std::int64_t LiveFramesWritten() const { return _liveWritten.load(std::memory_order_acquire); }
    /// For a live clip: how often a playing source caught up with the capture and went quiet to wait for it.
    std::int64_t LiveUnderruns() const { return _liveUnderruns.load(std::memory_order_relaxed); }
    void NoteLiveUnderrun() const { _liveUnderruns.fetch_add(1, std::memory_order_relaxed); }

    // The mixer's and the capture's side; not for general use.
    float SampleAt(std::int64_t index) const { return _data[index].load(std::memory_order_relaxed); }
    std::unique_ptr<AudioStreamReader> OpenReader() const;
    static std::shared_ptr<AudioClip> CreateLive(std::string name, int frames, int channels, int sampleRate);
    /// Appends captured frames at the live write position, wrapping; one writer thread at a time.
    void WriteLive(const float* samples, int frames);

private:
    AudioClip(std::string name, int frames, int channels, int sampleRate);

    std::string _name;
    int _frames = 0;
    int _channels = 1;
    int _sampleRate = 48000;
    bool _live = false;
    // Atomic because a capture thread, the mixer and the main thread may touch the same samples; relaxed loads of
    // floats cost what plain ones do.
    std::unique_ptr<std::atomic<float>[]> _data;
    std::atomic<std::int64_t> _liveWritten = 0;
    mutable std::atomic<std::int64_t> _liveUnderruns = 0;
    ReaderFactory _openReader;
};

} // namespace engine
