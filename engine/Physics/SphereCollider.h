#pragma once

#include "Physics/Collider.h"

namespace engine {

/// A ball. An uneven scale does not squash it: the radius grows with the largest axis of the scale.
class SphereCollider final : public Collider {
public:
    float Radius = 0.5F;

    ColliderShape ScaledShape(glm::vec3 scale) const override;
};

} // namespace engine
