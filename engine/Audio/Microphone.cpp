/*
 * Forwards every static call to the captures held by the current `AudioSystem`, so nothing is kept
 * here and a capture belongs to that system. The device string given to `Start` is the key by
 * which `End`, `IsRecording` and `GetPosition` find the capture again.
 */
#include "Audio/Microphone.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioSystem.h"
#include "Audio/MicrophoneCaptures.h"

namespace engine {

using audio::AudioSystem;

std::vector<std::string> Microphone::Devices()
{
    return AudioSystem::Current().Microphones().Devices();
}

std::shared_ptr<AudioClip> Microphone::Start(const std::string& device, bool loop, int lengthSeconds, int frequency)
{
    return AudioSystem::Current().Microphones().Start(device, loop, lengthSeconds, frequency);
}

void Microphone::End(const std::string& device)
{
    AudioSystem::Current().Microphones().End(device);
}

bool Microphone::IsRecording(const std::string& device)
{
    return AudioSystem::Current().Microphones().IsRecording(device);
}

int Microphone::GetPosition(const std::string& device)
{
    return AudioSystem::Current().Microphones().Position(device);
}

} // namespace engine
