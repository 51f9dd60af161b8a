#pragma once

#include "Canvas/Selectable.h"
#include "Core/Event.h"

namespace engine::ui {

/// A control that raises `OnClick` when a pointer is pressed and released on it; a disabled button raises nothing.
class Button : public Selectable, public PointerClickHandler {
public:
    Event<> OnClick;

    void OnPointerClick(PointerEventData& data) override;
};

} // namespace engine::ui
