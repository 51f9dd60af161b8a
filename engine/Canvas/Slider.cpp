/*
 * Turns pointer positions along the slider's rect into a value, and the value into anchors for the
 * fill and the handle. Presses and drags both go through `SetFromPointer` to `SetValue`, which
 * stores the value, calls `Place` and then raises the event. Listeners therefore find the slider
 * already showing the new value.
 */
#include "Canvas/Slider.h"

#include "Canvas/PointerEventData.h"
#include "Canvas/RectTransform.h"
#include "Scene/Object.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

void Slider::OnStart()
{
    SetValue(_value, false);
    // `SetValue` returns early when the value does not change, so the first placement needs its
    // own call.
    Place();
}

void Slider::SetValue(float value, bool notify)
{
    // `MinValue` may be the larger of the two, but `std::clamp` needs its bounds in order.
    const float low = std::min(MinValue, MaxValue);
    const float high = std::max(MinValue, MaxValue);
    float next = std::clamp(value, low, high);
    if (WholeNumbers)
        next = std::round(next);
    if (next == _value)
        return;
    _value = next;
    Place();
    if (notify)
        OnValueChanged.Raise(_value);
}

float Slider::NormalizedValue() const
{
    // Equal bounds would divide by zero. Swapped bounds work, as both differences turn negative:
    // from 10 to 0, the value 4 gives -6 / -10 = 0.6.
    return MaxValue == MinValue ? 0.0F : std::clamp((_value - MinValue) / (MaxValue - MinValue), 0.0F, 1.0F);
}

void Slider::OnPointerDown(PointerEventData& data)
{
    Selectable::OnPointerDown(data);
    // The base's early return does not end this method, so the check is made again.
    if (IsInteractable())
        SetFromPointer(data);
}

void Slider::OnInitializePotentialDrag(PointerEventData& data)
{
    // The value follows the pointer from the first movement, not after a threshold.
    data.UseDragThreshold = false;
}

void Slider::OnDrag(PointerEventData& data)
{
    if (IsInteractable())
        SetFromPointer(data);
}

void Slider::SetFromPointer(const PointerEventData& data)
{
    const auto* rect = Object().GetComponent<RectTransform>();
    if (!rect)
        return;
    const UiRect area = rect->CanvasRect();
    const bool vertical = Along == Direction::BottomToTop || Along == Direction::TopToBottom;
    const int axis = vertical ? 1 : 0;
    const float span = area.Size()[axis];
    if (span <= 0)
        return;
    // In a rect from -50 to 50, a pointer at 25 gives 0.75, or 0.25 once reversed; over a range of
    // 0 to 10 that sets 7.5 or 2.5.
    float fraction = std::clamp((data.Position[axis] - area.Min[axis]) / span, 0.0F, 1.0F);
    if (Along == Direction::RightToLeft || Along == Direction::TopToBottom)
        fraction = 1 - fraction;
    SetValue(MinValue + (MaxValue - MinValue) * fraction);
}

void Slider::Place()
{
    const bool vertical = Along == Direction::BottomToTop || Along == Direction::TopToBottom;
    const bool reversed = Along == Direction::RightToLeft || Along == Direction::TopToBottom;
    const int axis = vertical ? 1 : 0;
    const float fraction = NormalizedValue();
    if (RectTransform* fill = FillRect.Get()) {
        // Only the anchors along the slider's axis are written. At 0.3 the fill spans 0 to 0.3, or
        // 0.7 to 1 when reversed, with the handle at its moving end.
        fill->AnchorMin[axis] = reversed ? 1 - fraction : 0;
        fill->AnchorMax[axis] = reversed ? 1 : fraction;
    }
    if (RectTransform* handle = HandleRect.Get()) {
        const float at = reversed ? 1 - fraction : fraction;
        handle->AnchorMin[axis] = at;
        handle->AnchorMax[axis] = at;
    }
}

} // namespace engine::ui
