/*
 * Works out element rectangles from anchors, pivot, size and offset. CanvasRect climbs the parents
 * until it reaches a canvas and applies RectIn at each level on the way back; nothing is cached.
 */
#include "Canvas/RectTransform.h"

#include "Canvas/Canvas.h"
#include "Scene/Object.h"

#include <glm/common.hpp>

namespace engine::ui {

UiRect UiRect::Intersect(const UiRect& other) const
{
    // Rectangles that do not meet give a Min beyond Max on some axis.
    return {glm::max(Min, other.Min), glm::min(Max, other.Max)};
}

void RectTransform::Stretch(float inset)
{
    AnchorMin = glm::vec2(0);
    AnchorMax = glm::vec2(1);
    SizeDelta = glm::vec2(-2 * inset);
    AnchoredPosition = glm::vec2(0);
}

UiRect RectTransform::RectIn(const UiRect& parent) const
{
    const glm::vec2 anchorLow = parent.Min + parent.Size() * AnchorMin;
    const glm::vec2 anchorHigh = parent.Min + parent.Size() * AnchorMax;
    const glm::vec2 size = anchorHigh - anchorLow + SizeDelta;
    // In a parent from (0, 0) to (1000, 544), anchors and pivot (0, 1), offset (24, -140) and size
    // (88, 68) put the pivot at (24, 404) and the rectangle from (24, 336) to (112, 404).
    const glm::vec2 pivotAt = anchorLow + (anchorHigh - anchorLow) * Pivot + AnchoredPosition;
    const glm::vec2 min = pivotAt - size * Pivot;
    return {min, min + size};
}

UiRect RectTransform::CanvasRect() const
{
    const engine::Transform* parent = Object().Transform.Parent();
    // Checked before the parent, so a canvas ends the climb even when nested.
    if (auto* canvas = Object().GetComponent<engine::ui::Canvas>())
        return canvas->Rect();
    if (!parent)
        return RectIn({});
    if (auto* parentRect = parent->Owner().GetComponent<RectTransform>())
        return RectIn(parentRect->CanvasRect());
    if (auto* canvas = parent->Owner().GetComponentInParent<engine::ui::Canvas>())
        return RectIn(canvas->Rect());
    return RectIn({});
}

engine::ui::Canvas* RectTransform::Canvas() const
{
    return Object().GetComponentInParent<engine::ui::Canvas>();
}

} // namespace engine::ui
