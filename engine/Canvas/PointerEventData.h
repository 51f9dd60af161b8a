#pragma once

#include "Core/Lifetime.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

namespace engine {
class Object;
} // namespace engine

namespace engine::ui {

class Canvas;

/// What the event system knows of one pointer, handed to every handler it calls for that pointer. Positions are
/// in the units of the canvas the pointer is on; a drag keeps to the plane of the canvas it began on, also past
/// its edge.
struct PointerEventData {
    int PointerId = 0;
    Ref<ui::Canvas> Canvas;
    glm::vec2 Position{0};
    /// Since the last frame; zero on the frame of a press.
    glm::vec2 Delta{0};
    glm::vec2 PressPosition{0};
    glm::vec3 WorldPosition{0};
    float Distance = 0;

    /// The topmost element under the pointer now, and the one it was pressed on.
    Ref<Object> Target;
    Ref<Object> PressTarget;
    /// What took the press (a down handler, else the click handler), and the element the press landed on.
    Ref<Object> PressedObject;
    Ref<Object> RawPressedObject;
    /// What took the last press, kept after its release, so that a quick second press on it counts as a double.
    Ref<Object> LastPressedObject;
    Ref<Object> DragObject;
    Ref<Object> EnteredObject;
    /// Every object that was sent an enter and not yet an exit, the target first.
    std::vector<Ref<Object>> Hovered;

    bool Pressing = false;
    bool Dragging = false;
    bool EligibleForClick = false;
    bool UseDragThreshold = true;
    int ClickCount = 0;
    double ClickTime = -1;
};

} // namespace engine::ui
