/*
 * Passes pointer clicks on to `OnClick` while the button can be used.
 */
#include "Canvas/Button.h"

namespace engine::ui {

void Button::OnPointerClick(PointerEventData&)
{
    if (!IsActiveAndEnabled() || !IsInteractable())
        return;
    OnClick.Raise();
}

} // namespace engine::ui
