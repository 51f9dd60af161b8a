/*
 * Turns each collider's own dimensions and a scale into a ColliderShape. Box, sphere and capsule
 * sizes go through Extent, so a negative scale counts by its magnitude and a zero becomes
 * MinExtent. A mesh keeps the sign of its scale through KeepSign, because mirroring changes a mesh
 * but not the other three shapes.
 */
#include "Physics/BoxCollider.h"
#include "Physics/CapsuleCollider.h"
#include "Physics/MeshCollider.h"
#include "Physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

// Thinner than this, a shape is flat enough to be any thinner; a zero would leave the cast maths nothing to do.
constexpr float MinExtent = 1e-5F;

float Extent(float value)
{
    return std::max(std::abs(value), MinExtent);
}

float KeepSign(float value)
{
    return value < 0 ? -Extent(value) : Extent(value);
}

} // namespace

ColliderShape BoxCollider::ScaledShape(glm::vec3 scale) const
{
    ColliderShape shape;
    shape.Type = ColliderShape::Kind::Box;
    const glm::vec3 size = Size * scale;
    shape.HalfExtents = glm::vec3(Extent(size.x), Extent(size.y), Extent(size.z)) * 0.5F;
    return shape;
}

ColliderShape SphereCollider::ScaledShape(glm::vec3 scale) const
{
    ColliderShape shape;
    shape.Type = ColliderShape::Kind::Sphere;
    const glm::vec3 magnitude = glm::abs(scale);
    shape.Radius = Extent(Radius * std::max({magnitude.x, magnitude.y, magnitude.z}));
    return shape;
}

ColliderShape CapsuleCollider::ScaledShape(glm::vec3 scale) const
{
    ColliderShape shape;
    shape.Type = ColliderShape::Kind::Capsule;
    shape.Axis = static_cast<int>(Direction);
    const glm::vec3 magnitude = glm::abs(scale);
    const float across = std::max(magnitude[(shape.Axis + 1) % 3], magnitude[(shape.Axis + 2) % 3]);
    shape.Radius = Extent(Radius * across);
    // The height includes both caps, so it is at least the diameter; a shorter capsule becomes a
    // ball with a zero segment. With Radius 0.5, Height 2, axis 1 and scale (1, 3, 2), the radius
    // is 1, the height 6 and HalfSegment 2.
    const float height = std::max(Extent(Height * magnitude[shape.Axis]), 2 * shape.Radius);
    shape.HalfSegment = height / 2 - shape.Radius;
    return shape;
}

ColliderShape MeshCollider::ScaledShape(glm::vec3 scale) const
{
    ColliderShape shape;
    // Without triangles the shape stays as default-constructed, and its Type is not set here.
    if (!Mesh || Mesh->TriangleCount() == 0)
        return shape;
    shape.Type = ColliderShape::Kind::Mesh;
    shape.Mesh = Mesh;
    shape.MeshScale = glm::vec3(KeepSign(scale.x), KeepSign(scale.y), KeepSign(scale.z));
    return shape;
}

} // namespace engine
