/*
 * Converts vectors, rotations and rigid transforms between glm and Bullet, component by component.
 */
#include "Physics/BulletMath.h"

#include <LinearMath/btTransform.h>

namespace engine::detail {

btVector3 ToBullet(glm::vec3 value)
{
    return {value.x, value.y, value.z};
}

btQuaternion ToBullet(glm::quat value)
{
    // Bullet's constructor takes w last, whereas glm's usual one takes it first, so the order here
    // matters.
    return {value.x, value.y, value.z, value.w};
}

btTransform ToBullet(glm::vec3 position, glm::quat rotation)
{
    return btTransform(ToBullet(rotation), ToBullet(position));
}

glm::vec3 FromBullet(const btVector3& value)
{
    return {value.x(), value.y(), value.z()};
}

} // namespace engine::detail
