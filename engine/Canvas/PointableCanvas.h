#pragma once

#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"
#include "Xr/XrTypes.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <optional>
#include <vector>

namespace engine::ui {

class Canvas;

enum class PointerEventType { Hover, Unhover, Select, Unselect, Move, Cancel };

/// One thing a pointer did on a pointable canvas. `Identifier` names the pointer from its hover to its unhover or
/// cancel; the pose is where the pointer meets the canvas, facing the way it points.
struct PointerEvent {
    int Identifier = 0;
    PointerEventType Type = PointerEventType::Move;
    engine::Pose Pose;
};

/// What a pointer input module tells its listeners of one pointer on one canvas: the canvas, the selectable under
/// the pointer (none when it has left every selectable) and whether the pointer was dragging.
struct PointableCanvasEventArgs {
    Ref<ui::Canvas> Canvas;
    Ref<Object> Hovered;
    bool Dragging = false;
};

/// Makes the canvas on its object a surface that the headset's pointers (controller rays, hands) report to. A
/// pointer raises `Hover` when it comes onto the canvas, `Move` while it is on it, `Select` and `Unselect` as its
/// select is held and let go, and `Unhover` when it leaves, or `Cancel` when it goes away while selecting; nothing
/// here turns them into UI events: an input module listens to `WhenPointerEventRaised`. Events are raised on the
/// main thread, inside the pointer's update. The back of the canvas, which is not drawn, is not pointable.
class PointableCanvas : public Component {
public:
    /// Where a ray meets a pointable canvas from the front: the canvas point, the world point and how far along.
    struct Hit {
        Ref<PointableCanvas> Canvas;
        glm::vec2 Point{0};
        glm::vec3 WorldPoint{0};
        float Distance = 0;
    };

    Event<const PointerEvent&> WhenPointerEventRaised;

    /// The UI canvas on the same object, or null.
    ui::Canvas* Canvas() const;
    void RaisePointerEvent(const PointerEvent& event) { WhenPointerEventRaised.Raise(event); }

    /// Where the ray meets this canvas's plane from the front within `maxDistance`, inside its rectangle unless
    /// `insideRect` is off; none without an enabled canvas.
    std::optional<Hit> RaycastPlane(glm::vec3 origin, glm::vec3 direction, float maxDistance, bool insideRect = true);
    /// The nearest enabled pointable canvas whose rectangle the ray meets from the front within `maxDistance`.
    static std::optional<Hit> Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance);
    /// Every enabled pointable canvas of the running engine.
    static const std::vector<PointableCanvas*>& Active();

protected:
    void OnEnabled() override;
    void OnDisabled() override;
};

} // namespace engine::ui
