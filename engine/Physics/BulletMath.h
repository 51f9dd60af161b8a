#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

class btQuaternion;
class btTransform;
class btVector3;

namespace engine::detail {

/// The one place where the engine's vectors and Bullet's meet. Bullet's maths has no handedness of its own, so
/// values cross unchanged.
btVector3 ToBullet(glm::vec3 value);
btQuaternion ToBullet(glm::quat value);
btTransform ToBullet(glm::vec3 position, glm::quat rotation);
glm::vec3 FromBullet(const btVector3& value);

} // namespace engine::detail
