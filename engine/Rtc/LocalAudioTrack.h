#pragma once

#include "Core/Lifetime.h"
#include "Rtc/MediaTrack.h"

#include <cstdint>
#include <memory>

namespace engine {

class AudioSource;

/// An outgoing audio track made from an audio source: what the source plays, after its volume and filters, is
/// sent instead of being heard locally. While disabled the track sends silence, so the peer's timing holds.
/// The source is given back to the loudspeakers when the track is destroyed. Main thread only.
class LocalAudioTrack : public MediaTrack {
public:
    static std::shared_ptr<LocalAudioTrack> Create(AudioSource& source);
    ~LocalAudioTrack() override;

    void SetEnabled(bool enabled);
    bool Enabled() const;
    /// How often the source stopped giving sound while the track was sending, and silence filled in.
    std::int64_t Gaps() const;

    struct Pipe;

private:
    friend class PeerConnection;
    LocalAudioTrack(AudioSource& source, std::shared_ptr<Pipe> pipe);

    Ref<AudioSource> _source;
    std::shared_ptr<Pipe> _pipe;
};

} // namespace engine
