/*
 * Turns the right stick's vertical axis into movement of a scroll view. The input action is
 * created on the first enable, reused afterwards and switched off with the component. Each update
 * converts the stick's tilt into canvas units and then into a share of the scrollable height.
 */
#include "UI/ThumbstickScroller.h"

#include "Canvas/RectTransform.h"
#include "Canvas/ScrollView.h"
#include "Core/Time.h"
#include "UI/PointerHoverFlag.h"
#include "Xr/InputAction.h"

#include <algorithm>

namespace quamel {

namespace {

const char* const ActionName = "ThumbstickScroll";

/// The right thumbstick on any controller, and by name on the headset's own three controller kinds.
const char* const StickBindings[] = {
    "/user/hand/right/input/thumbstick",
    "/interaction_profiles/oculus/touch_controller/user/hand/right/input/thumbstick",
    "/interaction_profiles/meta/touch_controller_plus/user/hand/right/input/thumbstick",
    "/interaction_profiles/facebook/touch_controller_pro/user/hand/right/input/thumbstick",
};

float HeightOf(const engine::Ref<engine::ui::RectTransform>& rect)
{
    return rect ? rect->CanvasRect().Size().y : 0.0F;
}

} // namespace

ThumbstickScroller::ThumbstickScroller() = default;

ThumbstickScroller::~ThumbstickScroller()
{
    if (_axis)
        _axis->Disable();
}

void ThumbstickScroller::OnEnabled()
{
    if (!_axis)
        _axis = std::make_unique<engine::InputAction>(
            ActionName, engine::InputAction::Type::Vector2,
            std::vector<std::string>(std::begin(StickBindings), std::end(StickBindings)));
    _axis->Enable();
}

void ThumbstickScroller::OnDisabled()
{
    if (_axis)
        _axis->Disable();
}

void ThumbstickScroller::OnUpdate()
{
    engine::ui::ScrollView* scroll = Scroll.Get();
    // A missing gate does not block scrolling; only a gate that exists and is not hovered does.
    if (!scroll || !_axis || (HoverGate && !HoverGate->IsHovered))
        return;
    float y = _axis->ReadVector2().y;
    if (y > Deadzone)
        y -= Deadzone;
    else if (y < -Deadzone)
        y += Deadzone;
    else
        return;
    // Subtracting the dead zone lets the speed grow from 0 at its edge: a tilt of 0.575 gives
    // 0.425 / 0.85 = 0.5, or 600 units a second by default.
    const float travel = y / (1 - Deadzone) * PixelsPerSecond * engine::Time::UnscaledDeltaTime();
    const float position = scroll->VerticalNormalizedPosition() + travel / ScrollableHeight();
    scroll->SetVerticalNormalizedPosition(std::clamp(position, 0.0F, 1.0F));
}

float ThumbstickScroller::ScrollableHeight() const
{
    const engine::ui::ScrollView& scroll = *Scroll;
    // The minimum of 1 keeps the caller from dividing by zero or a negative number when the
    // content fits the viewport.
    return std::max(1.0F, HeightOf(scroll.Content) - HeightOf(scroll.Viewport));
}

} // namespace quamel
