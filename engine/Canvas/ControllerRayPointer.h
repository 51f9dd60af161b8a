#pragma once

#include "Canvas/PointableCanvas.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"
#include "Xr/XrTypes.h"

#include <glm/vec4.hpp>

#include <optional>

namespace engine {
class LineRenderer;
} // namespace engine

namespace engine::ui {

/// A controller's ray into the pointable canvases: put on a hand's "ControllerPointerPose" object, whose +z is the
/// aim. While the headset reports the controller and tracks its aim, each frame it finds the nearest pointable canvas
/// whose front its ray meets within `MaxDistance`, and raises that canvas's pointer events: hover on arriving, move
/// while there, select and unselect on the trigger's edges, unhover on leaving. Only a trigger that goes down on a
/// canvas selects. While selecting, the ray keeps to the plane of that canvas, so that a drag goes on past its edge.
/// A controller that goes away (or a pointer that is disabled, or a canvas that is switched off) while selecting
/// cancels rather than unselects, so that a press that was never let go clicks nothing. A line on the overlay layer
/// shows the ray up to the canvas, or `DefaultLength` when it is on none.
class ControllerRayPointer : public Component {
public:
    XrHand Hand = XrHand::Right;
    float DefaultLength = 3;
    float MaxDistance = 20;
    float Width = 0.004F;
    /// sRGB with alpha, at the controller and at the far end.
    glm::vec4 NearColor{1, 1, 1, 0.8F};
    glm::vec4 FarColor{1, 1, 1, 0.1F};

    /// The identifier of this pointer in the canvases' events: one per hand.
    int PointerId() const;
    /// Where the ray is on its canvas this frame, or none.
    const std::optional<PointableCanvas::Hit>& LastHit() const { return _hit; }
    bool Selecting() const { return _selecting; }
    engine::LineRenderer* Line() const { return _line.Get(); }

protected:
    void OnCreated() override;
    void OnUpdate() override;
    void OnDisabled() override;

private:
    struct Ray {
        glm::vec3 Origin{0};
        glm::vec3 Direction{0, 0, 1};
        glm::quat Rotation{1, 0, 0, 0};
    };

    void Aim(const Ray& ray, bool triggerWentDown);
    void HoldOn(const Ray& ray, bool triggerWentUp);
    /// Leaves the canvas the ray is on, cancelling a select that is held.
    void Leave();
    /// The pointer goes away: it leaves its canvas and hides its line.
    void Stop();
    void Raise(PointerEventType type, const Ray& ray);
    void ShowLine(const Ray& ray);

    Ref<engine::LineRenderer> _line;
    Ref<PointableCanvas> _canvas;
    std::optional<PointableCanvas::Hit> _hit;
    glm::vec3 _point{0};
    glm::quat _facing{1, 0, 0, 0};
    bool _selecting = false;
    bool _triggerHeld = false;
};

} // namespace engine::ui
