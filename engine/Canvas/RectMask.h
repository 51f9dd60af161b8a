#pragma once

#include "Scene/Component.h"

namespace engine::ui {

/// Cuts what the elements below draw to this element's rectangle, and keeps the pointer from reaching their parts
/// outside it: the viewport of a scroll view.
class RectMask : public Component {};

} // namespace engine::ui
