#pragma once

#include "Canvas/UiRect.h"
#include "Scene/Component.h"

#include <glm/vec2.hpp>

namespace engine::ui {

class Canvas;

/// Where a UI element sits inside its parent's rectangle. The anchors are fractions of the parent's rectangle
/// (0,0 its bottom left, 1,1 its top right); the pivot is a fraction of this element's own rectangle. With both
/// anchors at one point the element has `SizeDelta` as its size and its pivot sits `AnchoredPosition` from that
/// point; anchors apart stretch the element with the parent, `SizeDelta` then adding to the stretched size.
/// The object's own `Transform` position plays no part in the layout.
class RectTransform : public Component {
public:
    glm::vec2 AnchorMin{0.5F};
    glm::vec2 AnchorMax{0.5F};
    glm::vec2 Pivot{0.5F};
    glm::vec2 SizeDelta{100};
    glm::vec2 AnchoredPosition{0};

    /// Anchors the element to fill its parent, less `inset` on every side.
    void Stretch(float inset = 0);

    /// The element's rectangle inside a parent's rectangle.
    UiRect RectIn(const UiRect& parent) const;
    /// The element's rectangle on its canvas, through every rect up to the canvas; the canvas's own for an
    /// element without a parent rect.
    UiRect CanvasRect() const;
    /// The nearest canvas up the hierarchy, or null.
    engine::ui::Canvas* Canvas() const;
};

} // namespace engine::ui
