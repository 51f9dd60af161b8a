#pragma once

#include "Canvas/EventSystem.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"
#include "Xr/XrTypes.h"

#include <glm/vec4.hpp>

#include <optional>

namespace engine {
class LineRenderer;
} // namespace engine

namespace engine::ui {

/// A controller's ray into the canvases: put on a hand's "ControllerPointerPose" object, whose +z is the aim. While
/// the headset reports the controller and tracks its aim, each frame its ray and trigger go to the event system,
/// and a line on the overlay layer shows the ray up to what it hits, or `DefaultLength` when it hits nothing. A
/// controller that goes away ends its pointer and hides its line.
class ControllerRayPointer : public Component {
public:
    XrHand Hand = XrHand::Right;
    float DefaultLength = 3;
    float MaxDistance = 20;
    float Width = 0.004F;
    /// sRGB with alpha, at the controller and at the far end.
    glm::vec4 NearColor{1, 1, 1, 0.8F};
    glm::vec4 FarColor{1, 1, 1, 0.1F};

    /// The event system's id of this pointer: one per hand.
    int PointerId() const;
    const std::optional<EventSystem::Hit>& LastHit() const { return _hit; }
    engine::LineRenderer* Line() const { return _line.Get(); }

protected:
    void OnCreated() override;
    void OnUpdate() override;
    void OnDisabled() override;

private:
    void End();

    Ref<engine::LineRenderer> _line;
    std::optional<EventSystem::Hit> _hit;
    bool _live = false;
};

} // namespace engine::ui
