#pragma once

#include "Scene/Component.h"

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

protected:
    void OnEnabled() override;
    void OnDisabled() override;
};

} // namespace engine
