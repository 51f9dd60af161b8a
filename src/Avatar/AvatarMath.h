#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <string>

/// The small pieces of vector and rotation arithmetic that the avatar drivers share, in the engine's conventions:
/// angles in degrees, a yaw of 0 facing +z and 90 facing +x, and a × b applying b first.
namespace quamel::avatar_math {

inline float Clamp01(float value)
{
    return glm::clamp(value, 0.0F, 1.0F);
}

/// 3t² − 2t³ of t clamped to 0..1.
inline float SmoothStep01(float t)
{
    const float c = Clamp01(t);
    return c * c * (3.0F - 2.0F * c);
}

/// How far a value moves toward its target in `dt` seconds with time constant `tau`: 1 − e^(−dt/τ), in 0..1.
inline float ExponentialBlend(float dt, float tau)
{
    return Clamp01(1.0F - std::exp(-dt / tau));
}

/// The angle reduced to (−180, 180].
inline float WrapDegrees180(float degrees)
{
    float wrapped = degrees - 360.0F * std::floor(degrees / 360.0F);
    if (wrapped > 180.0F)
        wrapped -= 360.0F;
    return wrapped;
}

/// The direction of `v`, or zero for a vector of length 1e-5 or less.
inline glm::vec3 Normalized(glm::vec3 v)
{
    const float length = glm::length(v);
    return length > 1e-5F ? v / length : glm::vec3(0);
}

/// `v` without its part along the unit normal `n`.
inline glm::vec3 ProjectOnPlane(glm::vec3 v, glm::vec3 n)
{
    return v - n * glm::dot(v, n);
}

/// The shortest rotation that turns direction `from` onto direction `to`; the identity when either is zero.
glm::quat FromTo(glm::vec3 from, glm::vec3 to);

/// The angle from `a` to `b` in degrees, negative when it turns clockwise seen along `axis` (when
/// axis · (a × b) < 0); 0 when either is nearly zero.
float SignedAngle(glm::vec3 a, glm::vec3 b, glm::vec3 axis);

/// The yaw of a rotation in degrees, in [0, 360): the y angle of rotation = Ry(yaw) · Rx(pitch) · Rz(roll).
float YawDegrees(glm::quat rotation);

/// "(x,y,z)" with `decimals` decimals each, as the avatar drivers' diagnostic lines print vectors.
std::string FormatCompact(glm::vec3 v, int decimals = 2);

} // namespace quamel::avatar_math
