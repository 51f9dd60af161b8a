#pragma once

#include "Scene/Component.h"

#include <span>

namespace engine {

/// The head that spatial sources are heard from: its object's position and rotation, read once a frame. The first
/// enabled listener on an active object counts; without one, sound is heard from the origin facing +z.
/// `Volume` and `Pause` act on everything the mixer plays. Main thread only.
class AudioListener : public Component {
public:
    /// The master volume, 0 to 1, of the running engine.
    static float Volume();
    static void SetVolume(float volume);
    /// Holds every source where it is and silences the output.
    static bool Pause();
    static void SetPause(bool paused);
    /// The newest samples of one output channel (0 left, 1 right) of everything the engine plays, after the master
    /// volume, oldest first: what the loudspeakers were given. Zeros before the engine starts and for more than
    /// `MaxOutputData` samples.
    static void GetOutputData(std::span<float> out, int channel);
    static constexpr int MaxOutputData = 4096;

protected:
    void OnEnabled() override;
    void OnDisabled() override;
};

} // namespace engine
