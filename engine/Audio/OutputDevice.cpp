/*
 * Keeps the mixer rendering, either from SDL's audio callback or, when SDL is not ready or no
 * device opens, from a clock thread that throws the sound away. The constructor picks one of the
 * two for the object's whole life, and the destructor ends it before returning, so the mixer must
 * outlive this object.
 */
#include "Audio/OutputDevice.h"

#include "Audio/Mixer.h"
#include "Audio/SdlAudio.h"
#include "Core/Log.h"

#include <array>
#include <chrono>

#include <SDL.h>

namespace engine::audio {

namespace {

// Further behind than this, the clock gives up catching up and starts afresh from now.
constexpr std::chrono::milliseconds MaxClockLag{200};

void Pull(void* userdata, Uint8* stream, int bytes)
{
    auto* mixer = static_cast<Mixer*>(userdata);
    // SDL counts bytes and the mixer counts frames of one float per channel: in stereo a frame is
    // 8 bytes, so 4096 bytes ask for 512 frames.
    const int frames = bytes / static_cast<int>(sizeof(float) * OutputChannels);
    mixer->Render(reinterpret_cast<float*>(stream), frames);
}

} // namespace

OutputDevice::OutputDevice(Mixer& mixer, const SdlAudio& sdl)
    : _mixer(mixer)
{
    if (sdl.Ready()) {
        SDL_AudioSpec want{};
        want.freq = SampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = OutputChannels;
        want.samples = BlockFrames;
        want.callback = Pull;
        want.userdata = &_mixer;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to whatever the device takes, so the mix is always 48 kHz stereo.
        _device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (_device != 0) {
            _driver = sdl.Driver();
            // SDL opens a device paused; without this call the callback would never run.
            SDL_PauseAudioDevice(_device, 0);
            Log::Info("[Audio] playing through SDL's {} driver", _driver);
            return;
        }
        Log::Warning("[Audio] no output device ({}); mixing in real time without sound", SDL_GetError());
    }
    _clock = std::thread([this] { RunClock(); });
}

OutputDevice::~OutputDevice()
{
    // Closing waits for a running callback to return, so `Pull` cannot touch the mixer afterwards.
    // The clock thread exists only when no device opened.
    if (_device != 0)
        SDL_CloseAudioDevice(_device);
    _stop = true;
    if (_clock.joinable())
        _clock.join();
}

void OutputDevice::RunClock()
{
    using Clock = std::chrono::steady_clock;
    const auto blockTime = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(BlockFrames) / SampleRate));
    std::array<float, BlockFrames * OutputChannels> discarded{};
    auto due = Clock::now();
    while (!_stop.load(std::memory_order_relaxed)) {
        _mixer.Render(discarded.data(), BlockFrames);
        // The deadline moves by whole blocks rather than from the present time, so late wake-ups
        // do not add up. A thread 100 ms behind catches up because its sleeps return at once; one
        // 500 ms behind drops the missed blocks.
        due += blockTime;
        const auto now = Clock::now();
        if (now - due > MaxClockLag)
            due = now;
        std::this_thread::sleep_until(due);
    }
}

} // namespace engine::audio
