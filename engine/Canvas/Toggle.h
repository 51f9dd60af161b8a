#pragma once

#include "Canvas/Selectable.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"

namespace engine::ui {

class Graphic;

/// A control that a click turns on and off. Its mark (a graphic, usually a child's check image) is shown while
/// it is on; `OnValueChanged` tells the new value on every change.
class Toggle : public Selectable, public PointerClickHandler {
public:
    Ref<ui::Graphic> Graphic;
    Event<bool> OnValueChanged;

    bool IsOn() const { return _isOn; }
    /// Sets the value; without `notify` the listeners are not told.
    void SetIsOn(bool on, bool notify = true);

    void OnPointerClick(PointerEventData& data) override;

protected:
    void OnStart() override;

private:
    void ShowMark();

    bool _isOn = false;
};

} // namespace engine::ui
