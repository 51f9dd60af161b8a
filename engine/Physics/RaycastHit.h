#pragma once

#include "Core/Lifetime.h"

#include <glm/glm.hpp>

namespace engine {

class Collider;

/// Where a cast met a collider. The normal faces back against the cast, whichever face of a triangle was hit.
struct RaycastHit {
    glm::vec3 Point{0};
    glm::vec3 Normal{0};
    /// From the cast's origin along its direction; for a sweep, how far the shape travelled before it touched.
    float Distance = 0;
    Ref<engine::Collider> Collider;
    /// The triangle of a mesh collider; -1 on the other shapes.
    int TriangleIndex = -1;
    /// The hit point's weights over the triangle's three corners (ray hits on meshes only).
    glm::vec3 Barycentric{0};
    /// Interpolated from the mesh's texture coordinates (ray hits on meshes that have them); zero otherwise.
    glm::vec2 TextureCoord{0};
};

} // namespace engine
