#pragma once

#include "Canvas/PointableCanvas.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <glm/vec3.hpp>

namespace engine::ui {
class Selectable;
} // namespace engine::ui

namespace quamel {

/// The feel of a control under a ray: it grows a little while hovered and bounces when clicked, each with its
/// sound and a light haptic tick. Put it on the object of a button, toggle or other selectable; a text field gets
/// none, and an object without a selectable disables it with a warning. It drives the object's local scale.
class UIInteractionFeedback : public engine::Component {
protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;

private:
    void OnHovered(const engine::ui::PointableCanvasEventArgs& args);
    void OnUnhovered();
    void OnClicked();
    static void Tick(float amplitude, float duration);

    engine::Ref<engine::ui::Selectable> _sel;
    glm::vec3 _baseScale{1};
    bool _hovered = false;
    bool _wired = false;
    float _scaleTarget = 1;
    float _scaleCurrent = 1;
    float _clickPulse = 0;
    double _clickPulseStart = 0;
};

} // namespace quamel
