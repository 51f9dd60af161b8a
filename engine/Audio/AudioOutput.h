#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace engine {

/// The running engine's sound output. The mixer starts with the first enabled source (or `Start`): it plays on
/// the system's output device through SDL (`SDL_AUDIODRIVER` chooses the driver; `disk` writes to
/// `SDL_DISKAUDIOFILE`), and without a device it runs on a clock of its own in real time, so sources still play,
/// end and report output data. It always mixes stereo at 48 kHz in blocks of `BufferFrames`.
struct AudioOutput {
    static int SampleRate();
    static int BufferFrames();
    static int Channels();

    /// Starts the mixer now, if it has not started.
    static void Start();
    /// The SDL driver that plays the sound, or "" while the mixer runs without a device.
    static std::string DeviceDriver();
    /// The head-related filters are loaded (on a worker, shortly after the start); until then, and when they cannot
    /// be loaded, spatial sources are panned by direction.
    static bool HrtfReady();
    /// Sample frames mixed since the start.
    static std::int64_t FramesRendered();

    /// For tests: starts a mixer with neither device nor clock, which mixes only inside `RenderOffline`. Must come
    /// before anything else starts the mixer; waits until the head-related filters are loaded (or failed).
    static void StartOffline();
    /// Mixes `stereo.size() / 2` frames, interleaved left and right, as the device would have played them.
    static void RenderOffline(std::span<float> stereo);
};

} // namespace engine
