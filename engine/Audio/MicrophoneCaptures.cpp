/*
 * Opens SDL capture devices and lets SDL's capture thread fill a live clip for each. `Start` files
 * a `Capture` under the device name it was given, and `Receive` gets that same object as its user
 * data, so a capture must stay alive until its device is closed. The main thread follows progress
 * through the clip's count of written frames and the atomic `Full`, which `Receive` sets once a
 * capture that does not loop has no room left. Such a capture stays in the map until `End`, so its
 * position can still be read.
 */
#include "Audio/MicrophoneCaptures.h"

#include "Audio/AudioClip.h"
#include "Audio/SdlAudio.h"
#include "Core/Log.h"

#include <algorithm>

#include <SDL.h>

namespace engine::audio {

namespace {
// The block size asked of SDL: 480 frames are 10 ms at 48000 Hz, 30 ms at 16000 Hz.
constexpr int CaptureBlockFrames = 480;
constexpr int MaxCaptureSeconds = 3600;
} // namespace

MicrophoneCaptures::MicrophoneCaptures(const SdlAudio& sdl)
    : _sdl(sdl)
{
}

MicrophoneCaptures::~MicrophoneCaptures()
{
    // Every device is closed here, before the map is destroyed, because a running callback still
    // uses its `Capture`.
    for (auto& [name, capture] : _captures)
        SDL_CloseAudioDevice(capture->Device);
}

std::vector<std::string> MicrophoneCaptures::Devices() const
{
    std::vector<std::string> names;
    if (!_sdl.Ready())
        return names;
    const int count = SDL_GetNumAudioDevices(1);
    // SDL may give no name for an index; such a device is left out, so the list can be shorter
    // than `count`.
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1))
            names.emplace_back(name);
    return names;
}

std::shared_ptr<AudioClip> MicrophoneCaptures::Start(const std::string& device, bool loop, int lengthSeconds,
                                                     int frequency)
{
    // The old capture ends before anything is checked, so a failed start also leaves this device
    // stopped. The key is the name as given: "" and the default device's own name count as two
    // captures.
    End(device);
    if (!_sdl.Ready()) {
        Log::Warning("[Microphone] cannot capture from '{}': no sound system", device);
        return nullptr;
    }
    if (lengthSeconds <= 0 || lengthSeconds > MaxCaptureSeconds || frequency <= 0) {
        Log::Warning("[Microphone] cannot capture {} s at {} Hz", lengthSeconds, frequency);
        return nullptr;
    }

    auto capture = std::make_unique<Capture>();
    capture->Clip = AudioClip::CreateLive("Microphone", lengthSeconds * frequency, 1, frequency);
    capture->Loop = loop;
    SDL_AudioSpec want{};
    want.freq = frequency;
    want.format = AUDIO_F32SYS;
    want.channels = 1;
    want.samples = CaptureBlockFrames;
    want.callback = Receive;
    want.userdata = capture.get();
    SDL_AudioSpec have{};
    // Allowing no changes (the last 0) makes SDL convert, so `Receive` gets mono floats at
    // `frequency` whatever the hardware delivers.
    capture->Device = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, &have, 0);
    if (capture->Device == 0) {
        Log::Warning("[Microphone] cannot open '{}': {}", device, SDL_GetError());
        return nullptr;
    }
    auto clip = capture->Clip;
    // SDL opens devices paused, so no callback runs until here, when the capture is complete.
    // Moving the `unique_ptr` into the map afterwards leaves the object, and so the user data
    // pointer, where it was.
    SDL_PauseAudioDevice(capture->Device, 0);
    _captures[device] = std::move(capture);
    return clip;
}

void MicrophoneCaptures::End(const std::string& device)
{
    const auto found = _captures.find(device);
    if (found == _captures.end())
        return;
    // Closing waits for the capture thread, so the callback is done with the clip before the capture goes.
    SDL_CloseAudioDevice(found->second->Device);
    _captures.erase(found);
}

bool MicrophoneCaptures::IsRecording(const std::string& device) const
{
    const auto found = _captures.find(device);
    return found != _captures.end() && !found->second->Full.load(std::memory_order_acquire);
}

int MicrophoneCaptures::Position(const std::string& device) const
{
    const auto found = _captures.find(device);
    if (found == _captures.end())
        return 0;
    const Capture& capture = *found->second;
    const std::int64_t written = capture.Clip->LiveFramesWritten();
    const int frames = capture.Clip->Samples();
    // Without looping the position stops at the clip's length, one past its last frame. With
    // looping it wraps: 100000 frames written to a clip of 48000 give 4000.
    if (!capture.Loop)
        return static_cast<int>(std::min<std::int64_t>(written, frames));
    return static_cast<int>(written % frames);
}

void MicrophoneCaptures::Receive(void* userdata, unsigned char* stream, int bytes)
{
    auto& capture = *static_cast<Capture*>(userdata);
    if (capture.Full.load(std::memory_order_relaxed))
        return;
    int frames = bytes / static_cast<int>(sizeof(float));
    if (!capture.Loop) {
        // Only what still fits is taken. With 43680 of 44100 frames written, a block of 480 is cut
        // to 420, and `Full` makes later callbacks return at once.
        const std::int64_t room = capture.Clip->Samples() - capture.Clip->LiveFramesWritten();
        frames = static_cast<int>(std::min<std::int64_t>(frames, room));
        if (frames == room)
            capture.Full.store(true, std::memory_order_release);
    }
    capture.Clip->WriteLive(reinterpret_cast<const float*>(stream), frames);
}

} // namespace engine::audio
