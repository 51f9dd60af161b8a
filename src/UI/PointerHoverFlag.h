#pragma once

#include "Canvas/EventHandlers.h"
#include "Scene/Component.h"

namespace quamel {

/// Tells whether a pointer is over its object or anything below it: put it on a scroll view's viewport (whose image
/// must be a ray target) as the hover gate of a `ThumbstickScroller`. A click lifts the hover for one frame, as the
/// pointer is let go of everything it was over and comes back onto it.
class PointerHoverFlag : public engine::Component,
                         public engine::ui::PointerEnterHandler,
                         public engine::ui::PointerExitHandler {
public:
    bool IsHovered = false;

    void OnPointerEnter(engine::ui::PointerEventData& data) override;
    void OnPointerExit(engine::ui::PointerEventData& data) override;

protected:
    void OnDisabled() override;
};

} // namespace quamel
