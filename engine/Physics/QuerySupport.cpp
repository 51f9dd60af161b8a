/*
 * Holds the steps queries share: checking a cast's input, filtering objects, and turning a raw
 * Bullet hit into a full one. Mesh details are worked out from the triangle's corners, placed by
 * the body's last synced position and rotation, so they agree with the pose the query ran against.
 * `DescribeHit` ties the mesh steps together and needs the hit's point and normal to be set
 * beforehand.
 */
#include "Physics/QuerySupport.h"

#include "Physics/Collider.h"
#include "Physics/ColliderBody.h"
#include "Scene/Object.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <cmath>

namespace engine::detail {

namespace {

constexpr float MinDirectionLength = 1e-8F;
constexpr float MinNormalLength = 1e-12F;

// Solves for how far the point lies along the two edges from the first corner; the three weights
// add up to 1. For corners (0, 0, 0), (2, 0, 0), (0, 2, 0) and point (1, 0.5, 0), v is 8 / 16 =
// 0.5, w is 4 / 16 = 0.25, and the first corner gets 0.25. Edges that are almost parallel give it
// the whole weight instead of dividing by nearly zero.
glm::vec3 Weights(const std::array<glm::vec3, 3>& corners, glm::vec3 point)
{
    const glm::vec3 edge1 = corners[1] - corners[0];
    const glm::vec3 edge2 = corners[2] - corners[0];
    const glm::vec3 offset = point - corners[0];
    const float d11 = glm::dot(edge1, edge1);
    const float d12 = glm::dot(edge1, edge2);
    const float d22 = glm::dot(edge2, edge2);
    const float d31 = glm::dot(offset, edge1);
    const float d32 = glm::dot(offset, edge2);
    const float denominator = d11 * d22 - d12 * d12;
    if (std::abs(denominator) < MinNormalLength)
        return glm::vec3(1, 0, 0);
    const float v = (d22 * d31 - d12 * d32) / denominator;
    const float w = (d11 * d32 - d12 * d31) / denominator;
    return glm::vec3(1 - v - w, v, w);
}

} // namespace

bool Accepts(const btCollisionObject& object, int layerMask, QueryTriggers triggers)
{
    const Collider& collider = ColliderBody::Of(object).Owner();
    if (collider.IsTrigger && triggers == QueryTriggers::Ignore)
        return false;
    const int layer = collider.Object().Layer();
    // For layer 3, a mask of 8 shifts down to 1 and passes, while a mask of 4 gives 0. The layer
    // must lie in 0 to 31, as a longer shift is undefined.
    return ((static_cast<unsigned>(layerMask) >> layer) & 1U) != 0;
}

bool PrepareCast(glm::vec3 direction, float maxDistance, glm::vec3& unit, float& distance)
{
    const float length = glm::length(direction);
    // The negated test also turns down a NaN distance; an infinite one passes and is capped below.
    if (!std::isfinite(length) || length < MinDirectionLength || !(maxDistance > 0))
        return false;
    unit = direction / length;
    distance = std::min(maxDistance, Physics::MaxDistance);
    return true;
}

std::array<glm::vec3, 3> WorldCorners(const ColliderBody& body, int triangle)
{
    const ColliderShape& shape = body.Shape();
    std::array<glm::vec3, 3> corners = shape.Mesh->Corners(static_cast<std::size_t>(triangle));
    for (glm::vec3& corner : corners)
        corner = body.Position() + body.Rotation() * (corner * shape.MeshScale);
    return corners;
}

glm::vec3 FacingNormal(const std::array<glm::vec3, 3>& corners, glm::vec3 direction)
{
    const glm::vec3 normal = glm::cross(corners[1] - corners[0], corners[2] - corners[0]);
    const float length = glm::length(normal);
    if (length < MinNormalLength)
        return glm::vec3(0);
    const glm::vec3 unit = normal / length;
    // A mirroring scale reverses the winding, so the cross product alone cannot tell which side
    // faces the ray.
    return glm::dot(unit, direction) > 0 ? -unit : unit;
}

void DescribeHit(const btCollisionObject& object, int triangle, glm::vec3 direction, bool onRay, RaycastHit& hit)
{
    const ColliderBody& body = ColliderBody::Of(object);
    hit.Collider = &body.Owner();
    if (glm::dot(hit.Normal, direction) > 0)
        hit.Normal = -hit.Normal;
    if (body.Shape().Type != ColliderShape::Kind::Mesh || triangle < 0
        || static_cast<std::size_t>(triangle) >= body.Shape().Mesh->TriangleCount())
        return;

    hit.TriangleIndex = triangle;
    const auto corners = WorldCorners(body, triangle);
    // A sweep's contact normal can come off an edge, which is what sliding needs; only a ray takes the face's.
    if (!onRay)
        return;
    // A degenerate triangle yields zero here, and the hit then keeps the normal it came with.
    if (const glm::vec3 normal = FacingNormal(corners, direction); normal != glm::vec3(0))
        hit.Normal = normal;
    hit.Barycentric = Weights(corners, hit.Point);
    hit.TextureCoord = body.Shape().Mesh->TextureCoordAt(static_cast<std::size_t>(triangle), hit.Barycentric);
}

} // namespace engine::detail
