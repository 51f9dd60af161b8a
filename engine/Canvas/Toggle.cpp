/*
 * Flips a value on each click the control accepts, and enables or disables the mark graphic to
 * match.
 */
#include "Canvas/Toggle.h"

#include "Canvas/Graphic.h"

namespace engine::ui {

void Toggle::OnStart()
{
    ShowMark();
}

void Toggle::SetIsOn(bool on, bool notify)
{
    if (on == _isOn)
        return;
    _isOn = on;
    // Before the event, so listeners find the mark up to date.
    ShowMark();
    if (notify)
        OnValueChanged.Raise(_isOn);
}

void Toggle::OnPointerClick(PointerEventData&)
{
    if (!IsActiveAndEnabled() || !IsInteractable())
        return;
    SetIsOn(!_isOn);
}

void Toggle::ShowMark()
{
    if (ui::Graphic* mark = Graphic.Get())
        mark->SetEnabled(_isOn);
}

} // namespace engine::ui
