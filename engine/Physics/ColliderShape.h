#pragma once

#include "Physics/BakedMesh.h"

#include <glm/glm.hpp>
#include <memory>

namespace engine {

/// A collider's shape as its transform's scale makes it, in world units. It is compared from one frame to the
/// next, so that a shape is rebuilt only when its size or its scale really changed.
struct ColliderShape {
    enum class Kind { None, Box, Sphere, Capsule, Mesh };

    Kind Type = Kind::None;
    glm::vec3 HalfExtents{0};
    float Radius = 0;
    /// Half the length of a capsule's segment, between the centres of its two caps.
    float HalfSegment = 0;
    /// A capsule's axis: 0 for x, 1 for y, 2 for z.
    int Axis = 1;
    std::shared_ptr<const BakedMesh> Mesh;
    /// A mesh's scale along its own axes; it may be uneven, and negative.
    glm::vec3 MeshScale{1};

    bool operator==(const ColliderShape&) const = default;
};

} // namespace engine
