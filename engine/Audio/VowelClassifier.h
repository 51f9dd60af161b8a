#pragma once

#include "Audio/LipSyncProfile.h"

#include <array>
#include <memory>
#include <span>

namespace engine::audio {

/// What one block of sound looked like.
struct VowelAnalysis {
    /// Root mean square of the block.
    float Volume = 0;
    /// The estimated first, second and third formant in hertz, 0 when none was found.
    float F1 = 0;
    float F2 = 0;
    float F3 = 0;
    /// How much the block looks like each of A, E, I, O, U, summing to 1; all 0 for silence or no formants.
    std::array<float, 5> Weights{};
};

/// Estimates a block's formants by linear prediction over the band where they live (the spectrum up to
/// `BandTop`, folded into a short all-pole model) and scores them against a profile. The model has a resonance for
/// each formant that the voice puts in the band: four for a low voice, three for a high one (a shorter throat spaces
/// its formants wider), told apart by the voice's pitch. Holds every buffer it needs from construction on, so an
/// analysis allocates nothing. One thread at a time.
class VowelClassifier {
public:
    static constexpr int BlockFrames = 1024;
    static constexpr float BandTop = 4000;

    explicit VowelClassifier(int sampleRate);
    ~VowelClassifier();
    VowelClassifier(const VowelClassifier&) = delete;
    VowelClassifier& operator=(const VowelClassifier&) = delete;

    int SampleRate() const { return _sampleRate; }

    /// `mono` holds `BlockFrames` samples.
    VowelAnalysis Analyse(std::span<const float> mono, const LipSyncProfile& profile);

private:
    // A model with poles to spare spends them splitting one formant in two over the voice's harmonics.
    static constexpr int LowVoiceOrder = 8;
    static constexpr int HighVoiceOrder = 6;
    static constexpr int MaxOrder = LowVoiceOrder;
    using Polynomial = std::array<double, MaxOrder + 1>;

    void Spectrum(std::span<const float> mono);
    /// The voice's pitch in hertz, from the block's autocorrelation; 0 when it has none.
    float Pitch();
    bool Predict(int order, Polynomial& a);
    void Formants(int order, const Polynomial& a, VowelAnalysis& result);
    static float Distance(const VowelAnalysis& heard, const LipSyncProfile::Target& target, float spread);
    static void Score(const LipSyncProfile& profile, VowelAnalysis& result);

    struct Fft;
    int _sampleRate;
    int _bandBins;
    float _preEmphasis;
    std::unique_ptr<Fft> _fft;
    std::array<float, BlockFrames> _window{};
    std::array<float, BlockFrames> _input{};
    std::array<float, BlockFrames / 2 + 1> _power{};
    std::array<float, BlockFrames> _correlation{};
    std::array<float, BlockFrames / 2 + 1> _windowCorrelation{};
};

} // namespace engine::audio
