/*
 * Static calls read or write the running engine's AudioSystem, so volume and pause are shared by
 * all listeners; enabling and disabling only add the listener to its list or take it out.
 */
#include "Audio/AudioListener.h"

#include "Audio/AudioSystem.h"

#include <algorithm>

namespace engine {

using audio::AudioSystem;

float AudioListener::Volume()
{
    return AudioSystem::Current().MasterVolume;
}

void AudioListener::SetVolume(float volume)
{
    AudioSystem::Current().MasterVolume = std::clamp(volume, 0.0F, 1.0F);
}

bool AudioListener::Pause()
{
    return AudioSystem::Current().Paused;
}

void AudioListener::SetPause(bool paused)
{
    AudioSystem::Current().Paused = paused;
}

void AudioListener::GetOutputData(std::span<float> out, int channel)
{
    // 4096 samples are still read; 4097 give all zeros without asking the system.
    if (out.size() > MaxOutputData) {
        std::fill(out.begin(), out.end(), 0.0F);
        return;
    }
    AudioSystem::Current().ReadMix(out, channel);
}

void AudioListener::OnEnabled()
{
    AudioSystem::Current().AddListener(*this);
}

void AudioListener::OnDisabled()
{
    AudioSystem::Current().RemoveListener(*this);
}

} // namespace engine
