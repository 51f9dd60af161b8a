#pragma once

#include "Audio/AudioClip.h"
#include "Audio/AudioOutput.h"
#include "Audio/AudioSource.h"
#include "Scene/Object.h"
#include "support/EngineFixture.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <span>
#include <string>
#include <vector>

namespace audio_test {

/// A looping-friendly sine: `seconds` long at 48 kHz, mono.
inline std::shared_ptr<engine::AudioClip> Tone(float frequency = 440, float amplitude = 0.5F, float seconds = 1)
{
    const int frames = static_cast<int>(48000 * seconds);
    std::vector<float> samples(frames);
    for (int i = 0; i < frames; ++i)
        samples[i] = amplitude * std::sin(2 * std::numbers::pi_v<float> * frequency * i / 48000.0F);
    return engine::AudioClip::FromSamples("tone", samples, 1, 48000);
}

/// White noise, `seconds` long at 48 kHz, mono: every frequency at once, as a voice has them.
inline std::shared_ptr<engine::AudioClip> Noise(float amplitude = 0.5F, float seconds = 1)
{
    const int frames = static_cast<int>(48000 * seconds);
    std::vector<float> samples(frames);
    std::uint32_t state = 12345;
    for (int i = 0; i < frames; ++i) {
        state = state * 1664525U + 1013904223U;
        samples[i] = amplitude * (static_cast<float>(state >> 8) / 8388608.0F - 1.0F);
    }
    return engine::AudioClip::FromSamples("noise", samples, 1, 48000);
}

/// The root mean square of one channel of interleaved stereo.
inline float Rms(std::span<const float> stereo, int channel)
{
    double sum = 0;
    const std::size_t frames = stereo.size() / 2;
    for (std::size_t i = 0; i < frames; ++i)
        sum += stereo[i * 2 + channel] * stereo[i * 2 + channel];
    return frames ? static_cast<float>(std::sqrt(sum / frames)) : 0.0F;
}

inline float Peak(std::span<const float> samples)
{
    float peak = 0;
    for (float sample : samples)
        peak = std::max(peak, std::abs(sample));
    return peak;
}

/// An engine whose mixer renders only when the test asks, with the head-related filters loaded.
class OfflineMix : public testing_support::EngineFixture {
protected:
    OfflineMix() { engine::AudioOutput::StartOffline(); }

    engine::AudioSource& AddSource(const std::string& name, std::shared_ptr<engine::AudioClip> clip,
                                   glm::vec3 position = glm::vec3(0))
    {
        engine::Object& object = World().Create(name);
        object.Transform.SetPosition(position);
        auto& source = object.AddComponent<engine::AudioSource>();
        source.Clip = std::move(clip);
        return source;
    }

    /// Publishes a frame, then mixes `blocks` blocks and gives them as interleaved stereo.
    std::vector<float> Mix(int blocks)
    {
        Step();
        std::vector<float> out(static_cast<std::size_t>(blocks) * engine::AudioOutput::BufferFrames() * 2);
        engine::AudioOutput::RenderOffline(out);
        return out;
    }
};

} // namespace audio_test
