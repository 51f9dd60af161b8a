/*
 * Works out the turn between two directions, as a quaternion or as signed degrees, and reads or
 * prints such values. The functions share no state.
 */
#include "Avatar/AvatarMath.h"

#include "Scene/Transform.h"

#include <cmath>
#include <fmt/format.h>

namespace quamel::avatar_math {

glm::quat FromTo(glm::vec3 from, glm::vec3 to)
{
    const glm::vec3 a = Normalized(from);
    const glm::vec3 b = Normalized(to);
    if (a == glm::vec3(0) || b == glm::vec3(0))
        return glm::quat(1, 0, 0, 0);
    const float cosine = glm::dot(a, b);
    if (cosine > 1.0F - 1e-6F)
        return glm::quat(1, 0, 0, 0);
    if (cosine < -1.0F + 1e-6F) {
        // Opposite directions: half a turn about any axis across them.
        glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), a);
        // The first cross product vanishes when `a` lies along x; y is then certain to be across
        // it.
        if (glm::dot(axis, axis) < 1e-6F)
            axis = glm::cross(glm::vec3(0, 1, 0), a);
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    // Normalizing (1 + cos, a × b) halves the angle without trigonometry: x onto y gives (1, 0, 0,
    // 1)/√2, which is 90° about z.
    const glm::vec3 axis = glm::cross(a, b);
    return glm::normalize(glm::quat(1.0F + cosine, axis.x, axis.y, axis.z));
}

float SignedAngle(glm::vec3 a, glm::vec3 b, glm::vec3 axis)
{
    const float lengths = glm::length(a) * glm::length(b);
    if (lengths < 1e-15F)
        return 0;
    // Rounding can push the ratio just past ±1, where `acos` would return NaN.
    const float angle = glm::degrees(std::acos(glm::clamp(glm::dot(a, b) / lengths, -1.0F, 1.0F)));
    return glm::dot(axis, glm::cross(a, b)) < 0 ? -angle : angle;
}

float YawDegrees(glm::quat rotation)
{
    return engine::Rotation::ToEuler(rotation).y;
}

std::string FormatCompact(glm::vec3 v, int decimals)
{
    v += glm::vec3(0.0F); // −0 prints as 0
    return fmt::format("({:.{}f},{:.{}f},{:.{}f})", v.x, decimals, v.y, decimals, v.z, decimals);
}

} // namespace quamel::avatar_math
