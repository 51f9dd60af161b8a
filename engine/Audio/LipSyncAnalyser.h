#pragma once

#include "Audio/LipSyncProfile.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

namespace engine {

class AudioSource;
namespace audio {
class LipSyncFeed;
class VowelClassifier;
} // namespace audio

/// Listens to a voice and tells, every 1024 sample frames (about 21 ms at 48 kHz), how loud it is and which of the
/// vowels A, E, I, O, U it is saying, for a mouth to follow. Add it next to an audio source and it hears what that
/// source plays (after its volume and filters); or push blocks of audio into it, such as a microphone's, and it
/// hears those alone from then on. Until it has a profile it reports the volume but never a vowel.
/// Main thread only; the analyses of the sound a source played since the last frame run in the frame's update.
class LipSyncAnalyser : public Component {
public:
    static constexpr int BlockFrames = 1024;
    static constexpr std::array<std::string_view, 5> Phonemes = {"A", "E", "I", "O", "U"};

    LipSyncAnalyser();
    ~LipSyncAnalyser() override;

    void SetProfile(LipSyncProfile profile);
    const std::optional<LipSyncProfile>& Profile() const { return _profile; }

    /// Raised after every analysis with the phoneme ("A" to "U", "" for none) and the volume (root mean square).
    Event<std::string_view, float> OnLipSyncUpdate;

    /// Analyses interleaved samples of `channels` channels at `sampleRate`, raising the update for each block of
    /// `BlockFrames` that fills; a partial block waits for the next push at the same rate. From the first push on
    /// the source is no longer heard. Samples of a channel count outside 1 to 8 or a rate below 8000 are refused with a
    /// warning.
    void PushAudio(std::span<const float> samples, int channels, int sampleRate = 48000);

    /// The latest analysis: its volume, its smoothed weight of each vowel (summing to 1 while vowels are heard, less
    /// while a sound that is none fades them, all 0 in silence), and the vowel that leads them, with its index into
    /// `Phonemes`, or "" and -1 for none.
    float Volume() const { return _volume; }
    const std::array<float, 5>& Weights() const { return _weights; }
    std::string_view Phoneme() const { return _phonemeIndex < 0 ? std::string_view() : Phonemes[_phonemeIndex]; }
    int PhonemeIndex() const { return _phonemeIndex; }
    /// The latest block's first, second and third formants in hertz, 0 when none was found.
    float Formant1() const { return _f1; }
    float Formant2() const { return _f2; }
    float Formant3() const { return _f3; }

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;

private:
    void Listen();
    void StopListening();
    void Append(float sample, int sampleRate);
    void AnalyseBlock(int sampleRate);

    std::optional<LipSyncProfile> _profile;
    std::shared_ptr<audio::LipSyncFeed> _feed;
    Ref<AudioSource> _source;
    bool _pushed = false;
    int _pushedRate = 0;
    std::unique_ptr<audio::VowelClassifier> _classifier;
    std::array<float, BlockFrames> _block{};
    int _fill = 0;
    float _volume = 0;
    float _f1 = 0;
    float _f2 = 0;
    float _f3 = 0;
    std::array<float, 5> _weights{};
    int _phonemeIndex = -1;
};

} // namespace engine
