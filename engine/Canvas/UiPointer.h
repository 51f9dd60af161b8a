#pragma once

#include <glm/vec3.hpp>

namespace engine::ui {

/// One ray that points at canvases: a controller's aim, a hand's, or the mouse through the camera. `Id` tells
/// pointers apart for the life of each; `Pressed` is whether its select (trigger, pinch, button) is held now.
struct UiPointer {
    int Id = 0;
    glm::vec3 Origin{0};
    glm::vec3 Direction{0, 0, 1};
    bool Pressed = false;
    /// Canvases farther along the ray than this, in metres, are out of reach.
    float MaxDistance = 100;
};

} // namespace engine::ui
