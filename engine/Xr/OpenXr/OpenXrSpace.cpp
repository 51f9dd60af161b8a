/*
 * Negates z in positions and x and y in rotations, taking quaternions as x, y, z, w and handing
 * them to glm with w first.
 */
#include "Xr/OpenXr/OpenXrSpace.h"

namespace engine::openxr {

glm::vec3 FromRuntimePosition(float x, float y, float z)
{
    return {x, y, -z};
}

glm::quat FromRuntimeRotation(float x, float y, float z, float w)
{
    return glm::quat(w, -x, -y, z);
}

Pose FromRuntimePose(const float position[3], const float orientation[4])
{
    return {FromRuntimePosition(position[0], position[1], position[2]),
            FromRuntimeRotation(orientation[0], orientation[1], orientation[2], orientation[3])};
}

} // namespace engine::openxr
