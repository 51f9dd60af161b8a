#pragma once

#include "Canvas/Selectable.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"

namespace engine::ui {

class RectTransform;

/// A value between `MinValue` and `MaxValue` that a pointer sets by pressing or dragging along the slider's rect.
/// The fill rect's far anchor and the handle's anchors follow the value along the direction.
class Slider : public Selectable, public InitializePotentialDragHandler, public DragHandler {
public:
    enum class Direction { LeftToRight, RightToLeft, BottomToTop, TopToBottom };

    float MinValue = 0;
    float MaxValue = 1;
    bool WholeNumbers = false;
    Direction Along = Direction::LeftToRight;
    Ref<RectTransform> FillRect;
    Ref<RectTransform> HandleRect;
    Event<float> OnValueChanged;

    float Value() const { return _value; }
    /// Clamps (and rounds, with `WholeNumbers`) the value; the listeners hear of a change unless `notify` is off.
    void SetValue(float value, bool notify = true);
    /// The value as 0 to 1 of the range.
    float NormalizedValue() const;

    void OnPointerDown(PointerEventData& data) override;
    void OnInitializePotentialDrag(PointerEventData& data) override;
    void OnDrag(PointerEventData& data) override;

protected:
    void OnStart() override;

private:
    void SetFromPointer(const PointerEventData& data);
    void Place();

    float _value = 0;
};

} // namespace engine::ui
