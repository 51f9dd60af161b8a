#pragma once

#include "Xr/XrTypes.h"

#include <glm/gtx/norm.hpp>

#include <cmath>
#include <limits>

namespace quamel {

/// What one hand's controller says about the fingers.
struct AvatarHandState {
    /// Index-finger trigger, 0 (released) to 1 (fully pressed).
    float Trigger = 0;
    /// 0 to 1.
    float Grip = 0;
    /// The thumb rests on a control.
    bool ThumbCurled = false;

    /// What a hand without a valid controller reports.
    static constexpr AvatarHandState Default() { return {}; }
};

/// Poses an avatar from the head and the two hands, in world space. Every avatar root carries one (the VRM
/// adapter or the robot); a caller finds it as the root's component of this type.
class IAvatarPoseApplier {
public:
    virtual ~IAvatarPoseApplier() = default;

    /// A hand whose position is NaN is untracked.
    virtual void Apply(const engine::Pose& head, const engine::Pose& left, const engine::Pose& right) = 0;
    virtual void ApplyHandStates(AvatarHandState left, AvatarHandState right) = 0;
    /// The avatar's eye height above its root, in metres.
    virtual float EyeHeightFromRoot() const = 0;
};

/// The pose of a hand that nobody tracks: a quiet NaN position and the identity rotation.
inline engine::Pose UntrackedHandPose()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {glm::vec3(nan), glm::quat(1, 0, 0, 0)};
}

/// A hand is untracked when its x is NaN; an infinite x is tracked, and y and z are not looked at.
inline bool IsUntracked(const engine::Pose& pose)
{
    return std::isnan(pose.Position.x);
}

/// All seven numbers finite and a rotation that is not nearly zero: a pose that can be followed. The untracked
/// hand (NaN position) never is.
inline bool IsPoseUsable(const engine::Pose& pose)
{
    const glm::vec3& p = pose.Position;
    const glm::quat& q = pose.Rotation;
    const bool finite = std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(q.x)
                        && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
    return finite && glm::length2(q) >= 1e-8F;
}

} // namespace quamel
