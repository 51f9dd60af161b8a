/*
 * Scrolls a content rect behind a viewport rect by changing the content's `AnchoredPosition`.
 * `Range` turns the two canvas rects into limits for the content's low edge, and `Clamp`,
 * `Normalized` and `SetNormalized` all work from those limits. Drags go through `ScrollBy`, which
 * moves, clamps and then tells the listeners if the content ended up elsewhere.
 */
#include "Canvas/ScrollView.h"

#include "Canvas/PointerEventData.h"
#include "Canvas/RectMask.h"
#include "Canvas/RectTransform.h"
#include "Scene/Object.h"

#include <algorithm>

namespace engine::ui {

void ScrollView::OnStart()
{
    if (RectTransform* viewport = Viewport.Get(); viewport && !viewport->Object().GetComponent<RectMask>())
        viewport->Object().AddComponent<RectMask>();
    Clamp();
}

// False without a viewport or a content, and the outputs are then left as they were. Otherwise low
// <= high, as `std::clamp` needs: a view from 0 to 100 with content 300 long gives low -200 and
// high 0. Content that fits gets low == high, so `Clamp` pins it to one place.
bool ScrollView::Range(int axis, float& low, float& high, float& edge) const
{
    const RectTransform* viewport = Viewport.Get();
    const RectTransform* content = Content.Get();
    if (!viewport || !content)
        return false;
    const UiRect view = viewport->CanvasRect();
    const UiRect inner = content->CanvasRect();
    const float extra = inner.Size()[axis] - view.Size()[axis];
    // Content that fits keeps its top (or its left) at the viewport's.
    const float fitted = axis == 1 ? view.Max.y - inner.Size().y : view.Min.x;
    low = extra > 0 ? view.Max[axis] - inner.Size()[axis] : fitted;
    high = extra > 0 ? view.Min[axis] : fitted;
    edge = inner.Min[axis];
    return true;
}

float ScrollView::Normalized(int axis) const
{
    float low = 0;
    float high = 0;
    float edge = 0;
    // Content that fits has no range to divide by, so it reports the end it is pinned to: the top,
    // or the left.
    if (!Range(axis, low, high, edge) || high <= low)
        return axis == 1 ? 1.0F : 0.0F;
    // The content's low edge at the viewport's (edge = high) shows its bottom or left end: 0.
    return std::clamp((high - edge) / (high - low), 0.0F, 1.0F);
}

void ScrollView::SetNormalized(int axis, float position)
{
    float low = 0;
    float high = 0;
    float edge = 0;
    if (!Range(axis, low, high, edge))
        return;
    // The inverse of `Normalized`: with low -200 and high 0, position 1 puts the low edge at -200,
    // which brings the content's top to the viewport's. `Horizontal` and `Vertical` limit
    // `ScrollBy` only, not this.
    const float target = high - std::clamp(position, 0.0F, 1.0F) * (high - low);
    glm::vec2 delta(0);
    delta[axis] = target - edge;
    Content->AnchoredPosition += delta;
    if (delta != glm::vec2(0))
        OnValueChanged.Raise({HorizontalNormalizedPosition(), VerticalNormalizedPosition()});
}

float ScrollView::VerticalNormalizedPosition() const
{
    return Normalized(1);
}

void ScrollView::SetVerticalNormalizedPosition(float position)
{
    SetNormalized(1, position);
}

float ScrollView::HorizontalNormalizedPosition() const
{
    return Normalized(0);
}

void ScrollView::SetHorizontalNormalizedPosition(float position)
{
    SetNormalized(0, position);
}

void ScrollView::ScrollBy(glm::vec2 delta)
{
    if (!Content)
        return;
    const glm::vec2 before = Content->AnchoredPosition;
    Content->AnchoredPosition += glm::vec2(Horizontal ? delta.x : 0, Vertical ? delta.y : 0);
    Clamp();
    // Compared after the clamp, so a drag against the end of the range raises nothing.
    if (Content->AnchoredPosition != before)
        OnValueChanged.Raise({HorizontalNormalizedPosition(), VerticalNormalizedPosition()});
}

void ScrollView::Clamp()
{
    for (int axis = 0; axis < 2; ++axis) {
        float low = 0;
        float high = 0;
        float edge = 0;
        if (!Range(axis, low, high, edge))
            return;
        Content->AnchoredPosition[axis] += std::clamp(edge, low, high) - edge;
    }
}

void ScrollView::OnBeginDrag(PointerEventData&)
{
    _dragging = true;
}

void ScrollView::OnDrag(PointerEventData& data)
{
    ScrollBy(data.Delta);
}

void ScrollView::OnEndDrag(PointerEventData&)
{
    _dragging = false;
}

} // namespace engine::ui
