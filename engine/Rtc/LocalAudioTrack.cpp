#include "Rtc/LocalAudioTrack.h"

#include "Audio/AudioOutput.h"
#include "Audio/AudioRing.h"
#include "Audio/AudioSource.h"
#include "Audio/AudioStreamReader.h"
#include "Rtc/TrackFeeds.h"

#include <algorithm>
#include <atomic>

namespace engine {
namespace {

constexpr int PipeCapacityFrames = 48000;
// The feeding thread takes each block as it comes, so nothing need gather first.
constexpr int PipeLatencyFrames = 0;
constexpr int DownmixChunk = 256;

std::atomic<int> NextTrackNumber = 1;

} // namespace

LocalAudioTrack::Pipe::Pipe()
    : Ring(AudioRing::Create(1, PipeCapacityFrames, PipeLatencyFrames))
    , Reader(Ring->OpenReader())
{
}

LocalAudioTrack::Pipe::~Pipe() = default;

void LocalAudioTrack::Pipe::Write(const float* samples, int frames, int channels, int)
{
    float mono[DownmixChunk];
    const float scale = 1.0f / static_cast<float>(std::max(channels, 1));
    for (int done = 0; done < frames;) {
        const int count = std::min(DownmixChunk, frames - done);
        for (int i = 0; i < count; ++i) {
            float sum = 0;
            for (int c = 0; c < channels; ++c)
                sum += samples[(done + i) * channels + c];
            mono[i] = sum * scale;
        }
        Ring->Write(mono, count);
        done += count;
    }
    Written.release();
}

std::shared_ptr<LocalAudioTrack> LocalAudioTrack::Create(AudioSource& source)
{
    return std::shared_ptr<LocalAudioTrack>(new LocalAudioTrack(source, std::make_shared<Pipe>()));
}

LocalAudioTrack::LocalAudioTrack(AudioSource& source, std::shared_ptr<Pipe> pipe)
    : MediaTrack(TrackKind::Audio, "local-audio-" + std::to_string(NextTrackNumber++))
    , _source(&source)
    , _pipe(std::move(pipe))
{
    source.SetTap(_pipe);
}

LocalAudioTrack::~LocalAudioTrack()
{
    if (AudioSource* source = _source.Get(); source && source->Tap() == _pipe)
        source->SetTap(nullptr);
}

void LocalAudioTrack::SetEnabled(bool enabled)
{
    _pipe->Enabled = enabled;
}

bool LocalAudioTrack::Enabled() const
{
    return _pipe->Enabled;
}

std::int64_t LocalAudioTrack::Gaps() const
{
    return _pipe->Gaps.load(std::memory_order_relaxed);
}

} // namespace engine
