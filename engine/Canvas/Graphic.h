#pragma once

#include "Canvas/UiRect.h"
#include "Scene/Component.h"

#include <glm/vec4.hpp>

namespace engine::ui {

class CanvasMeshBuilder;

/// Something a canvas draws over its element's rectangle. A disabled graphic, or one on an inactive object, draws
/// nothing and catches no ray.
class Graphic : public Component {
public:
    /// sRGB with alpha.
    glm::vec4 Color{1};
    /// The pointer's ray stops at this graphic; off, the ray passes through it to what lies below.
    bool RaycastTarget = true;

    /// Emits the quads of this graphic over `rect`, its alpha times `alpha`.
    virtual void Emit(CanvasMeshBuilder& builder, const UiRect& rect, float alpha) = 0;
};

} // namespace engine::ui
