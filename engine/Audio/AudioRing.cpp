#include "Audio/AudioRing.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioStreamReader.h"
#include "Audio/MixerProtocol.h"

#include <algorithm>
#include <fmt/format.h>
#include <limits>
#include <stdexcept>

namespace engine {

class AudioRing::Reader : public AudioStreamReader {
public:
    explicit Reader(std::shared_ptr<AudioRing> ring)
        : _ring(std::move(ring))
        , _position(_ring->FramesWritten())
    {
    }

    int Read(float* samples, int frames) override
    {
        const AudioRing& ring = *_ring;
        const std::int64_t written = ring.FramesWritten();
        // Behind by far more than its latency (the writer caught up after a stall, or this reader was held up), it
        // would keep that delay for the rest of the stream; it skips to its latency instead.
        const bool lagging = _playing && written - _position > ring.MostBehind();
        if (lagging || written - _position > ring._capacity - frames) {
            _position = written - ring._latency;
            Relearn();
        }
        if (!_playing && written - _position < ring._latency)
            return 0;
        _playing = true;
        TrimDrift(written - _position, frames);
        const std::int64_t available = written - _position;
        const int given = static_cast<int>(std::min<std::int64_t>(frames, available));
        for (int i = 0; i < given; ++i) {
            const std::size_t at = static_cast<std::size_t>((_position + i) % ring._capacity) * ring._channels;
            for (int c = 0; c < ring._channels; ++c)
                samples[i * ring._channels + c] = ring._samples[at + c].load(std::memory_order_relaxed);
        }
        _position += given;
        // Run dry, it gathers a latency's worth again rather than stuttering on every late packet.
        if (given < frames) {
            _playing = false;
            Relearn();
        }
        return given;
    }

private:
    // A writer whose clock runs a little fast (another device's, or one that the network time nudges) fills the ring
    // faster than the mixer drains it, and the delay creeps up by tens of milliseconds in ten minutes. The least a
    // reader has in hand over a stretch of reads shows it: the first stretch sets what is enough, and whatever a
    // later one holds beyond that and a block is skipped, a few milliseconds at a time.
    void TrimDrift(std::int64_t available, int frames)
    {
        _least = std::min(_least, available);
        _stretchRead += frames;
        if (_stretchRead < TrimStretchFrames)
            return;
        if (_enough < 0)
            _enough = _least;
        else if (_least - _enough > audio::BlockFrames)
            _position += _least - _enough;
        _least = std::numeric_limits<std::int64_t>::max();
        _stretchRead = 0;
    }

    void Relearn()
    {
        _enough = -1;
        _least = std::numeric_limits<std::int64_t>::max();
        _stretchRead = 0;
    }

    /// About two seconds of reads.
    static constexpr std::int64_t TrimStretchFrames = 96000;

    std::shared_ptr<AudioRing> _ring;
    std::int64_t _position;
    bool _playing = false;
    std::int64_t _enough = -1;
    std::int64_t _least = std::numeric_limits<std::int64_t>::max();
    std::int64_t _stretchRead = 0;
};

std::shared_ptr<AudioRing> AudioRing::Create(int channels, int capacityFrames, int latencyFrames)
{
    if (channels < 1 || channels > audio::MaxClipChannels)
        throw std::invalid_argument(fmt::format("a ring carries one or two channels, not {}", channels));
    if (latencyFrames < 0 || capacityFrames < latencyFrames + 2 * audio::BlockFrames)
        throw std::invalid_argument("a ring must hold its latency and two blocks more");
    return std::shared_ptr<AudioRing>(new AudioRing(channels, capacityFrames, latencyFrames));
}

AudioRing::AudioRing(int channels, int capacityFrames, int latencyFrames)
    : _channels(channels)
    , _capacity(capacityFrames)
    , _latency(latencyFrames)
    , _samples(std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(capacityFrames) * channels))
{
}

void AudioRing::Write(const float* samples, int frames)
{
    const std::int64_t written = _written.load(std::memory_order_relaxed);
    for (int i = 0; i < frames; ++i) {
        const std::size_t at = static_cast<std::size_t>((written + i) % _capacity) * _channels;
        for (int c = 0; c < _channels; ++c)
            _samples[at + c].store(samples[i * _channels + c], std::memory_order_relaxed);
    }
    _written.store(written + frames, std::memory_order_release);
}

std::shared_ptr<AudioClip> AudioRing::Clip(std::string name)
{
    std::weak_ptr<AudioRing> self = weak_from_this();
    return AudioClip::CreateStream(std::move(name), _channels, audio::SampleRate,
                                   [self]() -> std::unique_ptr<AudioStreamReader> {
                                       if (auto ring = self.lock())
                                           return ring->OpenReader();
                                       return nullptr;
                                   });
}

std::int64_t AudioRing::MostBehind() const
{
    return 2 * static_cast<std::int64_t>(_latency) + 2 * audio::BlockFrames;
}

std::unique_ptr<AudioStreamReader> AudioRing::OpenReader()
{
    return std::make_unique<Reader>(shared_from_this());
}

} // namespace engine
