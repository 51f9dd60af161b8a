#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <memory>

namespace engine {
class InputAction;
} // namespace engine

namespace engine::ui {
class ScrollView;
} // namespace engine::ui

namespace quamel {

class PointerHoverFlag;

/// Scrolls a scroll view up and down with the right thumbstick: pushed forward it moves toward the top of the
/// content, at up to `PixelsPerSecond` canvas units a second at full tilt, nothing inside `Deadzone`. With a hover
/// gate it scrolls only while a pointer is over the gate (the view's viewport). Enable it only while its panel is
/// shown: the stick is read by whatever is enabled.
class ThumbstickScroller : public engine::Component {
public:
    engine::Ref<engine::ui::ScrollView> Scroll;
    engine::Ref<PointerHoverFlag> HoverGate;
    float PixelsPerSecond = 1200;
    float Deadzone = 0.15F;

    ThumbstickScroller();
    ~ThumbstickScroller() override;

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;

private:
    float ScrollableHeight() const;

    std::unique_ptr<engine::InputAction> _axis;
};

} // namespace quamel
