#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <glm/vec3.hpp>

namespace engine::ui {
class CanvasGroup;
} // namespace engine::ui

namespace quamel {

class PopupCanvas;

/// The short fade-and-grow with which a popup opens (with the modal sound and a light tick in both hands) and
/// the fade-and-shrink with which it closes. Every popup gets one; on an object without a `PopupCanvas` it does
/// nothing. A popup that is deactivated when hidden closes without animation.
class PopupAnimator : public engine::Component {
protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;

private:
    void OnPopupShown();
    void OnPopupHidden();
    void Apply(float eased);

    engine::Ref<PopupCanvas> _popup;
    engine::Ref<engine::ui::CanvasGroup> _group;
    glm::vec3 _baseScale{1};
    bool _tweening = false;
    bool _entering = false;
    float _elapsed = 0;
    float _alphaFrom = 0;
    float _alphaTo = 1;
    float _scaleFrom = 1;
    float _scaleTo = 1;
};

} // namespace quamel
