#pragma once

#include "Canvas/PointerEventData.h"
#include "Core/Lifetime.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <optional>
#include <vector>

namespace engine {
class Object;
} // namespace engine

namespace engine::ui {

class Canvas;
class InputModule;

/// Turns pointers into UI events. Input modules own their pointers: each frame they find where each one is on its
/// canvas and what lies under it, and hand that to `Dispatch`, which sends enter and exit, down, up and click, and
/// the drag events (a drag begins once the pointer has moved `DragThreshold` canvas units from the press) to the
/// elements' handlers. The event system also keeps the one selected object and runs the input modules: every
/// frame each enabled module updates, and the current one processes. One per running engine.
class EventSystem : public Lifetime {
public:
    /// Two presses on one object closer together than this count as a double click.
    static constexpr double MultiClickSeconds = 0.3;

    /// What a ray lands on: the topmost element under the hit by drawing order on one canvas. Elements whose groups
    /// do not block raycasts or are not interactable let the ray through.
    struct Hit {
        Ref<ui::Canvas> Canvas;
        Ref<Object> Target;
        glm::vec2 Point{0};
        glm::vec3 WorldPoint{0};
        float Distance = 0;
    };

    /// One frame of one pointer, as its input module found it.
    struct PointerFrame {
        /// The canvas the pointer is on, and where, in its units; a null canvas keeps the one it was on.
        ui::Canvas* Canvas = nullptr;
        glm::vec2 Point{0};
        glm::vec3 WorldPoint{0};
        /// The element under the pointer, or null.
        Object* Target = nullptr;
        /// The select went down, or up, this frame; both may come in one frame, the press first.
        bool Pressed = false;
        bool Released = false;
        /// The pointer's last frame: everything it entered is exited, and it neither moves nor drags.
        bool Ending = false;
        /// A drag that begins reports the press position, and its way from there arrives with the next drag.
        bool DragFromPressPosition = false;
    };

    static EventSystem& Current();

    float DragThreshold = 10;

    /// The UI raycaster: the nearest canvas that the ray meets from the front within `maxDistance`, and its
    /// element there, or none.
    static std::optional<Hit> Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance);
    /// Every canvas that the ray meets from the front and has an element there, nearest first, into `results`
    /// (which is cleared first and keeps its storage).
    static void RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, std::vector<Hit>& results);

    /// Places the pointer (its delta is the way since the last frame, zero on a press) and sends its events:
    /// the press (selection, down, click count, potential drag), the release (up, click, drop, end of drag, exit of
    /// everything entered), then, for a pointer that neither released nor ends, enter and exit and the drag.
    void Dispatch(PointerEventData& data, const PointerFrame& frame);
    /// Lifts a press without a click: up to what took it, and nothing is pressed any more.
    void ClearPress(PointerEventData& data);
    /// Ends a pointer at once: its press is lifted (up, end of drag, no click) and everything it entered is exited.
    void End(PointerEventData& data);

    /// The nearest object from `target` up, itself included, that takes select events: the selectable a pointer
    /// over `target` is over. Null for none.
    static Object* SelectHandlerOf(Object* target);
    Object* SelectedObject() const { return _selected.Get(); }
    /// Deselects the old object and selects the new one (null for none).
    void SetSelectedObject(Object* object);

    /// The module that processed last, or null.
    InputModule* CurrentInputModule() const { return _current.Get(); }

private:
    friend class InputModule;

    void AddModule(InputModule& module);
    void RemoveModule(InputModule& module);
    /// Updates every enabled module and lets the current one process; once a frame, whoever asks first.
    void RunModules();

    void Move(PointerEventData& data);
    void Press(PointerEventData& data);
    void Lift(PointerEventData& data);
    void Drag(PointerEventData& data, bool fromPressPosition);
    void ExitAll(PointerEventData& data);

    Ref<Object> _selected;
    std::vector<Ref<InputModule>> _modules;
    std::vector<Ref<InputModule>> _running;
    Ref<InputModule> _current;
    std::int64_t _ranFrame = -1;
};

} // namespace engine::ui
