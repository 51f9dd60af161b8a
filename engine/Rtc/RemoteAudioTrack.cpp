/*
 * Pairs a ring of decoded samples with one streaming clip made from it, which every source that
 * plays the track shares.
 */
#include "Rtc/RemoteAudioTrack.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioRing.h"
#include "Audio/AudioSource.h"

namespace engine {

// The ring must not be null. `_ring` is declared before `_clip`, so it is set when the clip is
// made from it.
RemoteAudioTrack::RemoteAudioTrack(std::string id, std::shared_ptr<AudioRing> ring)
    : MediaTrack(TrackKind::Audio, std::move(id))
    , _ring(std::move(ring))
    , _clip(_ring->Clip("remote " + Id()))
{
}

RemoteAudioTrack::~RemoteAudioTrack() = default;

std::shared_ptr<RemoteAudioTrack> RemoteAudioTrack::FromRing(std::string id, std::shared_ptr<AudioRing> ring)
{
    return std::shared_ptr<RemoteAudioTrack>(new RemoteAudioTrack(std::move(id), std::move(ring)));
}

void RemoteAudioTrack::PlayOn(AudioSource& source) const
{
    source.Clip = _clip;
    source.Loop = true;
    source.Play();
}

std::int64_t RemoteAudioTrack::FramesReceived() const
{
    return _ring->FramesWritten();
}

} // namespace engine
