#pragma once

#include "Avatar/BodyYaw.h"
#include "Avatar/IAvatarPoseApplier.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {
class Object;
}

namespace quamel {

/// Poses the procedural robot, the stand-in while no VRM avatar is worn: three rigid parts and no skeleton. The
/// root stands on its parent's height (the floor it was put on; 0 without a parent) under the head and turns with the
/// head's yaw (and, like a VRM body, toward the way it walks); the head and hand parts move to each new pose in 0.05 s.
/// An unusable pose is never followed: an untracked hand goes back to where the robot was built with it. Hand states,
/// height fits and gestures do not apply to a robot.
class RobotAvatar : public engine::Component, public IAvatarPoseApplier {
public:
    static constexpr float InterpDuration = 0.05F;

    /// The moved parts, set by the robot's builder; any may be empty.
    engine::Ref<engine::Object> Head;
    engine::Ref<engine::Object> LeftHand;
    engine::Ref<engine::Object> RightHand;

    void Apply(const engine::Pose& head, const engine::Pose& left, const engine::Pose& right) override;
    void ApplyHandStates(AvatarHandState, AvatarHandState) override {}
    float EyeHeightFromRoot() const override { return 1.5F; }

protected:
    void OnLateUpdate() override;

private:
    struct Rest {
        glm::vec3 Position{0};
        glm::quat Rotation{1, 0, 0, 0};
    };

    static engine::Pose CurrentPose(const engine::Ref<engine::Object>& part, const engine::Pose& fallback);
    static void MoveBetween(engine::Object& part, const engine::Pose& from, const engine::Pose& to, float amount);
    void CaptureRest();
    void PoseHand(const engine::Ref<engine::Object>& part, bool tracked, const engine::Pose& from,
                  const engine::Pose& to, const Rest& rest, float amount) const;

    engine::Pose _headTarget;
    engine::Pose _leftTarget;
    engine::Pose _rightTarget;
    engine::Pose _headSrc;
    engine::Pose _leftSrc;
    engine::Pose _rightSrc;
    /// When the move toward the latest poses began.
    double _lastUpdateTime = 0;
    /// When the parts were last placed.
    double _lastPassTime = 0;
    bool _passed = false;

    BodyYaw _bodyYaw;

    bool _hasHeadPose = false;
    bool _leftTracked = false;
    bool _rightTracked = false;
    bool _restCaptured = false;
    Rest _leftRest;
    Rest _rightRest;
};

} // namespace quamel
