#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace audio_test {

/// A voice holding one vowel: its pitch and the first four resonances of its mouth and throat, in hertz.
struct VoicedVowel {
    float Pitch = 130;
    std::array<float, 4> Formants{};
    /// How lax the voice is: how much further its source falls off than a modal voice's, in decibels at 3 kHz. A lax
    /// source also peaks at the first harmonic rather than below it, which gives the voice its strong low harmonics.
    float Tilt = 0;
};

/// A cascade formant synthesiser: a pulse a glottal period (with a slow vibrato and a breath of noise), smoothed by
/// the glottis's low-pass into a falling spectrum (tilted further for a lax voice), through one two-pole resonator a
/// formant, then the lips' radiation. What a vowel sounds like is then only the formants it is given, which is what
/// lets a test hear a table of measured vowels.
inline std::vector<float> SynthesiseVowel(const VoicedVowel& voice, float seconds = 1, int rate = 48000)
{
    // Bandwidths grow with the formant, as those of real voices do.
    constexpr std::array<double, 4> Bandwidths = {80, 100, 150, 220};
    constexpr double GlottalBandwidth = 100;
    constexpr double VibratoHz = 5;
    constexpr double VibratoDepth = 0.01;
    constexpr double Breath = 0.002;
    constexpr double Level = 0.1;

    const double step = 1.0 / rate;
    struct Resonator {
        double A = 0, B = 0, C = 0, Y1 = 0, Y2 = 0;
        Resonator(double frequency, double bandwidth, double step)
        {
            const double radius = std::exp(-std::numbers::pi * bandwidth * step);
            C = -radius * radius;
            B = 2 * radius * std::cos(2 * std::numbers::pi * frequency * step);
            A = 1 - B - C;
        }
        double operator()(double x)
        {
            const double y = A * x + B * Y1 + C * Y2;
            Y2 = Y1;
            Y1 = y;
            return y;
        }
    };
    Resonator glottis(voice.Tilt > 0 ? voice.Pitch : 0, GlottalBandwidth, step);
    // A one-pole low-pass whose gain at 3 kHz is `Tilt` below its gain at 0 Hz: the root of
    // (1 - p)^2 = g^2 (1 - 2 p cos w + p^2) inside the unit circle.
    const double g2 = std::pow(10.0, -voice.Tilt / 10.0);
    const double c = std::cos(2 * std::numbers::pi * 3000 * step);
    const double half = 1 - g2 * c;
    const double pole = voice.Tilt > 0 ? (half - std::sqrt(half * half - (1 - g2) * (1 - g2))) / (1 - g2) : 0;
    double tilted = 0;
    std::vector<Resonator> tract;
    for (std::size_t k = 0; k < voice.Formants.size(); ++k)
        tract.emplace_back(voice.Formants[k], Bandwidths[k], step);

    const int frames = static_cast<int>(seconds * rate);
    std::vector<float> out(frames);
    double phase = 1;
    double last = 0;
    std::uint32_t noise = 2463534242U;
    double sum = 0;
    for (int i = 0; i < frames; ++i) {
        phase += voice.Pitch * (1 + VibratoDepth * std::sin(2 * std::numbers::pi * VibratoHz * i * step)) * step;
        double x = 0;
        if (phase >= 1) {
            phase -= 1;
            x = 1;
        }
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        x = glottis(x + Breath * (static_cast<double>(noise) / 4294967296.0 - 0.5));
        tilted = (1 - pole) * x + pole * tilted;
        x = tilted;
        for (Resonator& formant : tract)
            x = formant(x);
        out[i] = static_cast<float>(x - last); // the lips radiate the flow's change
        last = x;
        sum += static_cast<double>(out[i]) * out[i];
    }
    const double gain = sum > 0 ? Level / std::sqrt(sum / frames) : 0;
    for (float& sample : out)
        sample = static_cast<float>(sample * gain);
    return out;
}

} // namespace audio_test
