/*
 * Hands the engine's audio settings to SDL through the process environment, starts SDL's audio
 * subsystem, and shuts it down again only if it started.
 */
#include "Audio/SdlAudio.h"

#include "Core/Context.h"
#include "Core/Log.h"

#include <array>
#include <cstdlib>

#include <SDL.h>

namespace engine::audio {

namespace {
constexpr std::array DriverVariables = {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIOFILEIN",
                                        "SDL_DISKAUDIODELAY"};
}

SdlAudio::SdlAudio()
{
    for (const char* name : DriverVariables) {
        // A variable the engine has no value for is removed, or SDL would still see one left in
        // the process environment. This must come before the subsystem starts, which is when SDL
        // chooses its driver.
        if (const auto value = Env::Get(name))
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning("[Audio] no sound system ({})", SDL_GetError());
        return;
    }
    _ready = true;
    if (const char* driver = SDL_GetCurrentAudioDriver())
        _driver = driver;
}

SdlAudio::~SdlAudio()
{
    if (_ready)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

} // namespace engine::audio
