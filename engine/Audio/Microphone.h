#pragma once

#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip;

/// Capture devices. A capture writes into a live clip (see `AudioClip`) of one channel, `lengthSeconds` long,
/// which it fills from the start and, when looping, wraps in; `GetPosition` tells where the next frame goes.
/// Main thread only.
struct Microphone {
    /// The system's capture devices, by name. SDL's `dummy` and `disk` drivers list one, which reads silence or
    /// the file `SDL_DISKAUDIOFILEIN`.
    static std::vector<std::string> Devices();

    /// Starts capturing on a named device ("" for the default one), restarting a capture already running there.
    /// Gives none, with a warning logged, when the device cannot be opened.
    static std::shared_ptr<AudioClip> Start(const std::string& device, bool loop, int lengthSeconds, int frequency);
    static void End(const std::string& device);
    static bool IsRecording(const std::string& device);
    /// The sample frame of the clip that the next captured frame goes to; 0 when the device is not recording.
    static int GetPosition(const std::string& device);
};

} // namespace engine
