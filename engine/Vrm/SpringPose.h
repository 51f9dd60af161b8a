#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace engine::vrm {

/// A node's place in the world as the springs need it: cheaper to chain and blend than a matrix, and exact for
/// the even scales that avatars have (an uneven one is taken per axis, as the node's own).
struct SpringPose {
    glm::vec3 Position{0};
    glm::quat Rotation{1, 0, 0, 0};
    glm::vec3 Scale{1};

    glm::vec3 Apply(glm::vec3 local) const { return Position + Rotation * (Scale * local); }
    glm::vec3 Unapply(glm::vec3 world) const
    {
        const glm::vec3 unscaled = glm::conjugate(Rotation) * (world - Position);
        return {Divide(unscaled.x, Scale.x), Divide(unscaled.y, Scale.y), Divide(unscaled.z, Scale.z)};
    }
    SpringPose Child(glm::vec3 localPosition, glm::quat localRotation, glm::vec3 localScale) const
    {
        return {Apply(localPosition), Rotation * localRotation, Scale * localScale};
    }
    float LargestScale() const { return std::max({std::abs(Scale.x), std::abs(Scale.y), std::abs(Scale.z)}); }

    /// Between two poses: `t` 0 is `from`, 1 is `to`.
    static SpringPose Blend(const SpringPose& from, const SpringPose& to, float t)
    {
        if (t >= 1)
            return to;
        glm::quat end = to.Rotation;
        if (glm::dot(from.Rotation, end) < 0)
            end = -end;
        return {glm::mix(from.Position, to.Position, t), glm::normalize(glm::lerp(from.Rotation, end, t)),
                glm::mix(from.Scale, to.Scale, t)};
    }

private:
    static float Divide(float value, float by) { return std::abs(by) > 1e-12F ? value / by : 0.0F; }
};

/// The shortest turn that takes direction `from` onto `to`; both need not be unit length.
inline glm::quat TurnBetween(glm::vec3 from, glm::vec3 to)
{
    const float lengths = std::sqrt(glm::dot(from, from) * glm::dot(to, to));
    if (lengths < 1e-12F)
        return {1, 0, 0, 0};
    const float cosine = glm::dot(from, to) / lengths;
    if (cosine < -0.999999F) {
        // Opposite: any axis across `from` will do.
        glm::vec3 axis = glm::cross(glm::vec3(1, 0, 0), from);
        if (glm::dot(axis, axis) < 1e-12F)
            axis = glm::cross(glm::vec3(0, 1, 0), from);
        return glm::angleAxis(glm::pi<float>(), glm::normalize(axis));
    }
    const glm::vec3 axis = glm::cross(from, to);
    return glm::normalize(glm::quat(lengths + glm::dot(from, to), axis.x, axis.y, axis.z));
}

} // namespace engine::vrm
