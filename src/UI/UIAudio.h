#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <memory>
#include <string>
#include <vector>

namespace engine {
class AudioClip;
class AudioSource;
} // namespace engine

namespace quamel {

/// The interface's sounds, synthesised from sine and square waves when the bank is made, so that no audio file
/// ships for them: one call per sound, and a looping ambience that fades in and out while a room is joined. One
/// bank a scene, living under the scene's main camera. Main thread only.
class UIAudio : public engine::Component {
public:
    enum class Wave { Sine = 0, Square = 1, Saw = 2 };

    /// The scene's bank, made under the main camera on first use; none without a main camera, and then the
    /// caller skips its sound.
    static UIAudio* Get();

    void PlayHover();
    void PlayClick();
    void PlayStepTick();
    void PlaySuccess();
    void PlayError();
    void PlayModalOpen();

    /// Fades the ambience in towards its playing volume, starting it when it is not playing; during a fade-out it
    /// turns back up without restarting the clip.
    void StartLoadingAmbience();
    /// Fades the ambience out; the source stops once it is nearly silent.
    void StopLoadingAmbience();

    /// The volume the ambience fades toward: 0 or `AmbienceVolume`.
    float AmbienceTarget() const { return _ambienceTargetVol; }
    const engine::AudioSource* AmbienceSource() const { return _ambience.Get(); }
    /// Every clip the bank built, in the order built; empty for a bank that gave way to another.
    const std::vector<std::shared_ptr<engine::AudioClip>>& Clips() const { return _clips; }

    /// A mono tone of `duration` seconds at `sampleRate`: a wave shaped by a linear attack and release, squared.
    static std::shared_ptr<engine::AudioClip> BuildTone(std::string name, int sampleRate, float duration,
                                                        float frequency, Wave wave, float attack, float release,
                                                        float peak);

    static constexpr float AmbienceVolume = 0.1F;
    /// Volume change per second of the ambience fade: silence to `AmbienceVolume` in 0.25 s.
    static constexpr float AmbienceFadePerSecond = 0.4F;
    /// A fading-out ambience at or below this volume stops.
    static constexpr float AmbienceStopVolume = 0.001F;

protected:
    void OnCreated() override;
    void OnUpdate() override;
    void OnDestroyed() override;

private:
    void PlayOnce(const std::shared_ptr<engine::AudioClip>& clip, float volumeScale);

    inline static engine::Ref<UIAudio> _instance;

    engine::Ref<engine::AudioSource> _src;
    engine::Ref<engine::AudioSource> _ambience;
    std::shared_ptr<engine::AudioClip> _hover;
    std::shared_ptr<engine::AudioClip> _click;
    std::shared_ptr<engine::AudioClip> _stepTick;
    std::shared_ptr<engine::AudioClip> _success;
    std::shared_ptr<engine::AudioClip> _error;
    std::shared_ptr<engine::AudioClip> _loadingAmbience;
    std::shared_ptr<engine::AudioClip> _modalOpen;
    std::vector<std::shared_ptr<engine::AudioClip>> _clips;
    float _ambienceTargetVol = 0;
};

} // namespace quamel
