#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// What the lip-sync analyser listens for: where each of the five vowels A, E, I, O, U puts its first two
/// formants (the resonances of the mouth and throat), how far a voice may stray from them, and how loud a block
/// must be to count as voice. A sound is taken for the vowel with the nearest target. Voices place their vowels
/// differently (a child's lie higher than a man's), so a vowel may have several targets, and a voice far from all
/// of them wants a profile of its own.
struct LipSyncProfile {
    /// The first, second and third formant, in hertz. The third is 0 where it is not known; with it, a voice whose
    /// formants all lie higher or lower than the target's by about one factor (a shorter or longer throat) still
    /// matches, since the third formant tells the voice's size from its vowel.
    struct Target {
        float F1 = 0;
        float F2 = 0;
        float F3 = 0;
    };
    struct Vowel {
        /// "A", "E", "I", "O" or "U".
        std::string Phoneme;
        /// At least one.
        std::vector<Target> Targets;
    };

    /// In the order A, E, I, O, U.
    std::array<Vowel, 5> Vowels;
    /// How far from a target, as a ratio of frequencies, still looks like it (1.25: a quarter off).
    float Spread = 1.25F;
    /// Root mean square below which a block is silence: no phoneme, weights zero.
    float MinVolume = 0.002F;
    /// Share of the previous weights kept in each new analysis, 0 (none) to below 1.
    float Smoothing = 0.5F;

    /// The profile that ships with the analyser: the published average vowels of men, women and children, and the
    /// phonetic alphabet's reference vowels, as the analyser hears them.
    static const LipSyncProfile& Sample();
    /// A profile as JSON: {"vowels":[{"phoneme":"A","targets":[{"f1":750,"f2":1250,"f3":2500}]},...five...],
    /// "spread":1.25,"min_volume":0.002,"smoothing":0.5}; "f3" and the last three may be left out. None, with the
    /// reason in `error`, for anything else, a vowel missing, repeated or without a target, or a formant outside 100
    /// to 5000 Hz.
    static std::optional<LipSyncProfile> FromJson(std::string_view text, std::string* error = nullptr);
};

} // namespace engine
