#pragma once

#include "Canvas/EventHandlers.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <glm/vec2.hpp>

namespace engine::ui {

class RectTransform;

/// Content larger than its viewport, moved by dragging it or by a call. The viewport cuts what the content draws
/// (a `RectMask` on it is added when missing); the content stays within reach, its edges never past the
/// viewport's. Normalised positions run 0 to 1: 0 shows the content's bottom (or left), 1 its top (or right).
class ScrollView : public Component, public BeginDragHandler, public DragHandler, public EndDragHandler {
public:
    Ref<RectTransform> Viewport;
    Ref<RectTransform> Content;
    bool Horizontal = false;
    bool Vertical = true;
    /// Tells the normalised position after every change.
    Event<glm::vec2> OnValueChanged;

    /// Moves the content by canvas units, as a drag would.
    void ScrollBy(glm::vec2 delta);
    float VerticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float position);
    float HorizontalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float position);
    bool Dragging() const { return _dragging; }

    void OnBeginDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;
    void OnEndDrag(PointerEventData& data) override;

protected:
    void OnStart() override;

private:
    /// How far the content can go on the axis: the content's lowest edge between `low` and `high`.
    bool Range(int axis, float& low, float& high, float& edge) const;
    float Normalized(int axis) const;
    void SetNormalized(int axis, float position);
    /// Brings the content back within reach on both axes.
    void Clamp();

    bool _dragging = false;
};

} // namespace engine::ui
