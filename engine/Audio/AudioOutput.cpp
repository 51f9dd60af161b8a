/*
 * Forwards its calls to the current context's AudioSystem, except the three format queries, which
 * return constants and so need no running engine.
 */
#include "Audio/AudioOutput.h"

#include "Audio/AudioSystem.h"

namespace engine {

using audio::AudioSystem;

int AudioOutput::SampleRate()
{
    return audio::SampleRate;
}

int AudioOutput::BufferFrames()
{
    return audio::BlockFrames;
}

int AudioOutput::Channels()
{
    return audio::OutputChannels;
}

void AudioOutput::Start()
{
    AudioSystem::Current().Start();
}

std::string AudioOutput::DeviceDriver()
{
    return AudioSystem::Current().Driver();
}

bool AudioOutput::HrtfReady()
{
    return AudioSystem::Current().HrtfReady();
}

std::int64_t AudioOutput::FramesRendered()
{
    return AudioSystem::Current().FramesRendered();
}

// Throws std::logic_error when a mixer already exists, so it has to precede Start and the first
// enabled source.
void AudioOutput::StartOffline()
{
    AudioSystem::Current().StartOffline();
}

void AudioOutput::RenderOffline(std::span<float> stereo)
{
    AudioSystem::Current().RenderOffline(stereo);
}

} // namespace engine
