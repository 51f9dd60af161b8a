#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace engine::audio {

class Mixer;
class SdlAudio;

/// Drives the mixer: SDL's output device pulls blocks on its own thread, and where no device opens a thread of
/// ours mixes a block each time a block's worth of real time has passed, so the mix keeps time without sound.
class OutputDevice {
public:
    OutputDevice(Mixer& mixer, const SdlAudio& sdl);
    ~OutputDevice();
    OutputDevice(const OutputDevice&) = delete;
    OutputDevice& operator=(const OutputDevice&) = delete;

    /// The SDL driver that plays, or "" for the clock.
    const std::string& Driver() const { return _driver; }

private:
    void RunClock();

    Mixer& _mixer;
    std::uint32_t _device = 0;
    std::string _driver;
    std::atomic<bool> _stop = false;
    std::thread _clock;
};

} // namespace engine::audio
