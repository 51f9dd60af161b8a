#pragma once

#include "Physics/Collider.h"

namespace engine {

/// A capsule along one of the object's axes. `Height` is its whole length, caps included, and is never taken
/// as less than the diameter. The axis's scale stretches the height, the larger of the other two the radius.
class CapsuleCollider final : public Collider {
public:
    enum class Axis { X = 0, Y = 1, Z = 2 };

    float Radius = 0.5F;
    float Height = 2.0F;
    CapsuleCollider::Axis Direction = Axis::Y;

    ColliderShape ScaledShape(glm::vec3 scale) const override;
};

} // namespace engine
