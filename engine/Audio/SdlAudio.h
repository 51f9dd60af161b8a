#pragma once

#include <string>

namespace engine::audio {

/// SDL's audio subsystem, held for as long as the running engine plays or captures sound. SDL reads its driver
/// settings from the process environment, so the engine's own values of `SDL_AUDIODRIVER`, `SDL_DISKAUDIOFILE`,
/// `SDL_DISKAUDIOFILEIN` and `SDL_DISKAUDIODELAY` are put there first: a test's engine gets the driver it asked for.
class SdlAudio {
public:
    SdlAudio();
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool Ready() const { return _ready; }
    /// The driver in use, or "" when SDL could not start one.
    const std::string& Driver() const { return _driver; }

private:
    bool _ready = false;
    std::string _driver;
};

} // namespace engine::audio
