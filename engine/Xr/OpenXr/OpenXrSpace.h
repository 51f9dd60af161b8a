#pragma once

#include "Xr/XrTypes.h"

namespace engine::openxr {

/// OpenXR's space is right-handed with -z forward; the engine's is left-handed with +z forward. The one
/// conversion between them mirrors z: positions become (x, y, -z) and rotations (-x, -y, z, w). Mirroring is its
/// own inverse, so the same functions take engine poses back. Field of view angles need no change: left, right,
/// up and down stay where they were.
glm::vec3 FromRuntimePosition(float x, float y, float z);
glm::quat FromRuntimeRotation(float x, float y, float z, float w);
Pose FromRuntimePose(const float position[3], const float orientation[4]);

} // namespace engine::openxr
