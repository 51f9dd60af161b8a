#pragma once

#include "Physics/Collider.h"

namespace engine {

/// A box along the object's axes, `Size` across before the transform's scale, which may be uneven.
class BoxCollider final : public Collider {
public:
    glm::vec3 Size{1};

    ColliderShape ScaledShape(glm::vec3 scale) const override;
};

} // namespace engine
