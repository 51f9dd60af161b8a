/*
 * Keeps the hover flag in step with pointer events, and clears it on disabling so no stale hover
 * remains.
 */
#include "UI/PointerHoverFlag.h"

namespace quamel {

void PointerHoverFlag::OnPointerEnter(engine::ui::PointerEventData&)
{
    IsHovered = true;
}

void PointerHoverFlag::OnPointerExit(engine::ui::PointerEventData&)
{
    IsHovered = false;
}

void PointerHoverFlag::OnDisabled()
{
    IsHovered = false;
}

} // namespace quamel
