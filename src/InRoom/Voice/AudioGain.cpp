/*
 * Amplifies a source's samples on the mixing thread by a factor set on the main thread. One stage
 * is made at the first enable and kept through later ones; late updates copy `Gain` into its
 * atomic, and disabling takes it off the source.
 */
#include "InRoom/Voice/AudioGain.h"

#include "Audio/AudioFilter.h"
#include "Audio/AudioSource.h"
#include "Scene/Object.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace quamel {

class AudioGain::Stage : public engine::AudioFilter {
public:
    void Set(float gain) { _gain.store(gain, std::memory_order_relaxed); }

    void Process(float* samples, int frames, int channels) override
    {
        // Read once, so a whole block gets the same gain. Relaxed order is enough, since no other
        // data is handed over with the value.
        const float gain = _gain.load(std::memory_order_relaxed);
        // Written as a negation so that NaN also passes the samples untouched.
        if (!(gain > PassThrough))
            return;
        const int count = frames * channels;
        for (int i = 0; i < count; ++i)
            samples[i] *= gain;
    }

private:
    std::atomic<float> _gain = 1;
};

void AudioGain::ApplyVolume(engine::AudioSource& source, AudioGain* gain, float volume)
{
    // 0.4 gives volume 0.4 and gain 1; 2.5 gives volume 1 and gain 2.5; NaN counts as 1.
    const float v = std::isfinite(volume) ? std::clamp(volume, 0.0F, MaxVolume) : 1.0F;
    source.Volume = std::min(v, 1.0F);
    if (gain)
        gain->Gain = std::max(v, 1.0F);
}

void AudioGain::OnEnabled()
{
    if (!_stage)
        _stage = std::make_shared<Stage>();
    _stage->Set(Gain);
    Attach();
}

void AudioGain::OnLateUpdate()
{
    // A gain put on an object before its source finds the source here.
    Attach();
    _stage->Set(std::isfinite(Gain) ? Gain : 1.0F);
}

void AudioGain::OnDisabled()
{
    if (engine::AudioSource* source = _attachedTo.Get())
        source->RemoveFilter(_stage.get());
    _attachedTo.Reset();
}

void AudioGain::Attach()
{
    if (_attachedTo)
        return;
    engine::AudioSource* source = Object().GetComponent<engine::AudioSource>();
    if (!source)
        return;
    source->AddFilter(_stage);
    _attachedTo = source;
}

} // namespace quamel
