#pragma once

#include "Scene/Component.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace engine {

class AudioClip;
class AudioFilter;
class AudioTap;
namespace audio {
class AudioSystem;
}

/// How a spatial source fades between its minimum and maximum distance. Both are full volume up to the minimum
/// and silent from the maximum on.
enum class AudioRolloff {
    /// Falls in a straight line.
    Linear,
    /// Falls as minimum / distance, as sound does in the open, bent down to reach silence at the maximum.
    Inverse,
};

/// Plays a clip: flat, the same in both ears (`SpatialBlend` 0), or from its object's place as the listener's head
/// hears it (`SpatialBlend` 1), or a mix of the two. The fields are read once a frame, after the late updates, and
/// apply from the mixer's next block. A source plays only while it is enabled on an active object; disabling it
/// stops it. Main thread only.
class AudioSource : public Component {
public:
    ~AudioSource() override;

    std::shared_ptr<AudioClip> Clip;
    /// 0 to 1; louder needs a filter.
    float Volume = 1;
    /// Playback speed, 0.05 to 3 (a streaming clip ignores it).
    float Pitch = 1;
    bool Loop = false;
    /// Plays on in silence: the clip keeps its place and the output data reads zeros.
    bool Mute = false;
    float SpatialBlend = 0;
    float MinDistance = 1;
    float MaxDistance = 500;
    AudioRolloff Rolloff = AudioRolloff::Inverse;

    /// Plays `Clip` from its start, restarting it when it already plays.
    void Play();
    /// Stops the clip and every one-shot.
    void Stop();
    void Pause();
    void UnPause();
    /// Plays a clip once over whatever the source plays; several may overlap. They share the source's place,
    /// volume, filters and pitch, end on their own, and do not count as playing.
    void PlayOneShot(std::shared_ptr<AudioClip> clip, float volumeScale = 1);
    /// Since `Play`, and until `Stop`, the end of a clip that does not loop, or disabling.
    bool IsPlaying() const;
    bool IsPaused() const { return _paused; }

    /// The newest output samples of one channel, oldest first: what the source played after its volume and
    /// filters, before distance and direction. Zeros while it is silent or stopped, for a channel it does not
    /// have, and for more than `MaxOutputData` samples.
    void GetOutputData(std::span<float> out, int channel) const;
    static constexpr int MaxOutputData = 4096;

    /// Filters run in the order added. The mixer holds a filter until it is removed and the block in flight ends.
    void AddFilter(std::shared_ptr<AudioFilter> filter);
    void RemoveFilter(const AudioFilter* filter);
    const std::vector<std::shared_ptr<AudioFilter>>& Filters() const { return _filters; }
    static constexpr int MaxFilters = 4;

    /// Sends the source's samples to the tap instead of the loudspeakers; none hears it locally again.
    void SetTap(std::shared_ptr<AudioTap> tap);
    const std::shared_ptr<AudioTap>& Tap() const { return _tap; }

    /// The mixer's slot of this source, -1 before it was first enabled or when every slot was taken.
    int MixerChannel() const { return _channel; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    friend class audio::AudioSystem;

    bool Ready(const char* what);
    void SendFilters();

    int _channel = -1;
    bool _playing = false;
    bool _paused = false;
    std::uint32_t _playId = 0;
    std::vector<std::shared_ptr<AudioFilter>> _filters;
    std::shared_ptr<AudioTap> _tap;
};

} // namespace engine
