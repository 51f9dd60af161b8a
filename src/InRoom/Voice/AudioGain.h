#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <memory>

namespace engine {
class AudioSource;
}

namespace quamel {

/// Makes the audio source on its object louder than full volume: on the mixing thread every sample of every
/// channel is multiplied by `Gain`, without clipping or limiting, while `Gain` is above `PassThrough`. The value is
/// handed to the mixing thread after the late updates, with the source's own settings, so a volume split between
/// the source and its gain changes in one block. Main thread only, but for the stage it adds to the source.
class AudioGain : public engine::Component {
public:
    /// At or below this the samples pass untouched.
    static constexpr float PassThrough = 1.0001F;
    /// The loudest a listener's volume choice may be.
    static constexpr float MaxVolume = 3;

    float Gain = 1;

    /// A listener's volume from 0 to `MaxVolume` spread over a source and its gain: 0..1 attenuates through the
    /// source, 1..3 amplifies through the gain. A volume out of range is clamped; without a gain the source alone
    /// takes what it can.
    static void ApplyVolume(engine::AudioSource& source, AudioGain* gain, float volume);

protected:
    void OnEnabled() override;
    void OnLateUpdate() override;
    void OnDisabled() override;

private:
    class Stage;

    void Attach();

    std::shared_ptr<Stage> _stage;
    engine::Ref<engine::AudioSource> _attachedTo;
};

} // namespace quamel
