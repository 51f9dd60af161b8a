#pragma once

#include "Physics/Physics.h"

#include <array>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

class btCollisionObject;

/// What the ray, sweep and overlap queries share: who may be hit, and what a hit on a mesh is made of.

namespace engine::detail {

class ColliderBody;

/// Shorter than this, a capsule's segment is a point and the capsule a ball.
constexpr float MinCapsuleSegment = 1e-6F;

/// Whether a query with this layer mask and trigger rule may hit the collider behind a collision object.
bool Accepts(const btCollisionObject& object, int layerMask, QueryTriggers triggers);

/// A direction made unit length, and the distance capped; false when the cast cannot hit anything.
bool PrepareCast(glm::vec3 direction, float maxDistance, glm::vec3& unit, float& distance);

/// The corners of a mesh collider's triangle where the collider now is.
std::array<glm::vec3, 3> WorldCorners(const ColliderBody& body, int triangle);

/// The normal of a triangle, turned to face against `direction`; zero for a degenerate one.
glm::vec3 FacingNormal(const std::array<glm::vec3, 3>& corners, glm::vec3 direction);

/// The rotation that turns +y, the axis of Bullet's capsule, onto the segment from `point1` to `point2`.
glm::quat CapsuleRotation(glm::vec3 point1, glm::vec3 point2);

/// Fills a hit's collider, and on a mesh its triangle, normal, weights and texture coordinate.
void DescribeHit(const btCollisionObject& object, int triangle, glm::vec3 direction, bool onRay, RaycastHit& hit);

} // namespace engine::detail
