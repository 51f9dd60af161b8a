#pragma once

#include "Rtc/MediaTrack.h"

#include <cstdint>
#include <memory>

namespace engine {

class AudioClip;
class AudioRing;
class AudioSource;

/// An audio track that the peer sends, decoded into a ring at the output's rate and in stereo. Any number of
/// sources may play it at once, each at its own pace; a source that starts late hears it from then on.
class RemoteAudioTrack : public MediaTrack {
public:
    ~RemoteAudioTrack() override;

    /// A track whose samples the caller writes into the ring itself, as a loopback does, or a test that plays a
    /// peer. The ring's rate must be the output's.
    static std::shared_ptr<RemoteAudioTrack> FromRing(std::string id, std::shared_ptr<AudioRing> ring);

    /// A streaming clip of the track, for any number of sources.
    const std::shared_ptr<AudioClip>& Clip() const { return _clip; }
    /// Gives the source the track's clip, looping, and starts it.
    void PlayOn(AudioSource& source) const;
    /// Sample frames decoded so far.
    std::int64_t FramesReceived() const;

private:
    friend class PeerConnection;
    RemoteAudioTrack(std::string id, std::shared_ptr<AudioRing> ring);

    std::shared_ptr<AudioRing> _ring;
    std::shared_ptr<AudioClip> _clip;
};

} // namespace engine
