#pragma once

#include "Canvas/PointerEventData.h"
#include "Canvas/UiPointer.h"
#include "Core/Lifetime.h"

#include <glm/vec3.hpp>

#include <map>
#include <optional>

namespace engine {
class Object;
} // namespace engine

namespace engine::ui {

class Canvas;

/// Turns pointers into UI events. Each frame the owner of each live pointer passes its ray and pressed state to
/// `Process`; the event system finds the element under it and sends enter and exit, down, up and click, and the
/// drag events (a drag begins once the pointer has moved `DragThreshold` canvas units from the press) to the
/// elements' handlers. A pointer that goes away is ended with `Release`, which lifts its press without a click.
/// One per running engine.
class EventSystem : public Lifetime {
public:
    /// Two presses on one object closer together than this count as a double click.
    static constexpr double MultiClickSeconds = 0.3;

    /// The element a ray lands on: the topmost under the hit by drawing order on the nearest canvas with one.
    /// Elements whose groups do not block raycasts or are not interactable let the ray through.
    struct Hit {
        Ref<ui::Canvas> Canvas;
        Ref<Object> Target;
        glm::vec2 Point{0};
        glm::vec3 WorldPoint{0};
        float Distance = 0;
    };

    static EventSystem& Current();

    float DragThreshold = 10;

    static std::optional<Hit> Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance);

    /// Runs one frame of a pointer and gives what its ray hit.
    std::optional<Hit> Process(const UiPointer& pointer);
    /// Ends a pointer: its press is lifted (up, end of drag, no click) and everything it entered is exited.
    void Release(int pointerId);
    /// The data of a live pointer, or null.
    const PointerEventData* Pointer(int pointerId) const;

    Object* SelectedObject() const { return _selected.Get(); }
    /// Deselects the old object and selects the new one (null for none).
    void SetSelectedObject(Object* object);

private:
    void Move(PointerEventData& data, Object* target);
    void Press(PointerEventData& data, Object* target);
    void Lift(PointerEventData& data, Object* target);
    void Drag(PointerEventData& data);
    void ClearPress(PointerEventData& data);
    void ExitAll(PointerEventData& data);

    std::map<int, PointerEventData> _pointers;
    Ref<Object> _selected;
};

} // namespace engine::ui
