/*
 * Builds clips and moves samples in and out of their shared buffer. The factories check the shape
 * and then go through `Create`, which allocates the buffer; a live clip is then flagged, and a
 * streaming one gets a reader factory in place of samples. Reads and writes treat the buffer as a
 * ring of interleaved samples, each a relaxed atomic, so threads may overlap on it. Only the live
 * write position, published after the samples it covers, orders one thread's work against
 * another's.
 */
#include "Audio/AudioClip.h"

#include "Audio/AudioStreamReader.h"
#include "Audio/MixerProtocol.h"
#include "Audio/WavDecoder.h"
#include "Core/Files.h"

#include <fmt/format.h>
#include <stdexcept>

namespace engine {

namespace {

// Runs before the constructor, which multiplies these numbers into an allocation size and checks
// nothing itself.
void CheckShape(int frames, int channels, int sampleRate)
{
    if (channels < 1 || channels > audio::MaxClipChannels)
        throw std::invalid_argument(fmt::format("a clip has one or two channels, not {}", channels));
    if (sampleRate <= 0)
        throw std::invalid_argument(fmt::format("a clip's sample rate must be positive, not {}", sampleRate));
    if (frames < 0)
        throw std::invalid_argument(fmt::format("a clip cannot be {} frames long", frames));
}

} // namespace

// `make_unique` value-initializes the array, so a new clip is silent.
AudioClip::AudioClip(std::string name, int frames, int channels, int sampleRate)
    : _name(std::move(name))
    , _frames(frames)
    , _channels(channels)
    , _sampleRate(sampleRate)
    , _data(std::make_unique<std::atomic<float>[]>(static_cast<std::size_t>(frames) * channels))
{
}

AudioClip::~AudioClip() = default;

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int frames, int channels, int sampleRate)
{
    CheckShape(frames, channels, sampleRate);
    // `make_shared` cannot reach the private constructor.
    return std::shared_ptr<AudioClip>(new AudioClip(std::move(name), frames, channels, sampleRate));
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::span<const float> samples, int channels,
                                                  int sampleRate)
{
    // The channel count must be checked before the division below, where 0 would be fatal. The
    // length is not known yet, so 0 stands in for it.
    CheckShape(0, channels, sampleRate);
    auto clip = Create(std::move(name), static_cast<int>(samples.size() / static_cast<std::size_t>(channels)), channels,
                       sampleRate);
    // Five samples in two channels make 2 frames, so the first 4 are copied and the fifth is
    // dropped.
    clip->SetData(samples.first(static_cast<std::size_t>(clip->_frames) * channels), 0);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::CreateStream(std::string name, int channels, int sampleRate,
                                                   ReaderFactory openReader)
{
    CheckShape(0, channels, sampleRate);
    if (sampleRate != audio::SampleRate)
        throw std::invalid_argument(
            fmt::format("a streaming clip plays at {} Hz, not {}", audio::SampleRate, sampleRate));
    // An empty factory would leave `IsStream` false, and the clip would pass for a sample clip of
    // no length.
    if (!openReader)
        throw std::invalid_argument("a streaming clip needs a reader");
    auto clip = Create(std::move(name), 0, channels, sampleRate);
    clip->_openReader = std::move(openReader);
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::CreateLive(std::string name, int frames, int channels, int sampleRate)
{
    auto clip = Create(std::move(name), frames, channels, sampleRate);
    clip->_live = true;
    return clip;
}

std::shared_ptr<AudioClip> AudioClip::FromWav(std::string name, std::string_view bytes)
{
    const audio::DecodedWav wav = audio::DecodeWav(bytes);
    return FromSamples(std::move(name), wav.Samples, wav.Channels, wav.SampleRate);
}

std::shared_ptr<AudioClip> AudioClip::LoadWav(const std::filesystem::path& path)
{
    const auto bytes = Files::ReadBytes(path);
    if (!bytes)
        throw std::runtime_error(fmt::format("cannot read {}", path.string()));
    // The clip is named after the file without its extension: `door.wav` gives "door".
    return FromWav(path.stem().string(), *bytes);
}

bool AudioClip::GetData(std::span<float> out, int offsetFrames) const
{
    // The zero check also guards the modulo below.
    if (IsStream() || _frames == 0)
        return false;
    const std::int64_t total = static_cast<std::int64_t>(_frames) * _channels;
    // Adding `_frames` makes a negative offset count back from the end: with 100 stereo frames, -1
    // becomes frame 99, sample 198.
    std::int64_t at = (static_cast<std::int64_t>(offsetFrames) % _frames + _frames) % _frames * _channels;
    for (float& sample : out) {
        sample = _data[at].load(std::memory_order_relaxed);
        at = at + 1 == total ? 0 : at + 1;
    }
    return true;
}

bool AudioClip::SetData(std::span<const float> samples, int offsetFrames)
{
    if (IsStream() || _frames == 0)
        return false;
    const std::int64_t total = static_cast<std::int64_t>(_frames) * _channels;
    std::int64_t at = (static_cast<std::int64_t>(offsetFrames) % _frames + _frames) % _frames * _channels;
    // Samples beyond the clip's length wrap and overwrite the earlier ones. The stores are
    // separate, so a source playing meanwhile may hear old and new samples mixed.
    for (const float sample : samples) {
        _data[at].store(sample, std::memory_order_relaxed);
        at = at + 1 == total ? 0 : at + 1;
    }
    return true;
}

void AudioClip::WriteLive(const float* samples, int frames)
{
    // Relaxed is enough because the single writer is the only one to change this count.
    const std::int64_t written = _liveWritten.load(std::memory_order_relaxed);
    const std::int64_t total = static_cast<std::int64_t>(_frames) * _channels;
    // The count itself never wraps: after 250 frames in a clip of 100, writing resumes at frame
    // 50.
    std::int64_t at = written % _frames * _channels;
    for (std::int64_t i = 0; i < static_cast<std::int64_t>(frames) * _channels; ++i) {
        _data[at].store(samples[i], std::memory_order_relaxed);
        at = at + 1 == total ? 0 : at + 1;
    }
    // Stored last and with release, so a thread that reads the new count through
    // `LiveFramesWritten` also sees the samples it covers.
    _liveWritten.store(written + frames, std::memory_order_release);
}

std::unique_ptr<AudioStreamReader> AudioClip::OpenReader() const
{
    // Each call makes a new reader; a clip that does not stream gives null.
    return _openReader ? _openReader() : nullptr;
}

} // namespace engine
