/*
 * Smooths arriving poses onto the robot's parts. Apply moves nothing: for each usable pose it
 * stores where the part is now as the source and the pose as the target, and it sets one common
 * start time. OnLateUpdate does the moving, blending head and tracked hands by the same amount. It
 * places the root first, because parts parented to it would be carried along if it moved after
 * them.
 */
#include "Avatar/RobotAvatar.h"

#include "Avatar/AvatarMath.h"
#include "Core/Time.h"
#include "Scene/Object.h"

#include <algorithm>

namespace quamel {

void RobotAvatar::Apply(const engine::Pose& head, const engine::Pose& left, const engine::Pose& right)
{
    const bool headUsable = IsPoseUsable(head);
    _leftTracked = IsPoseUsable(left);
    _rightTracked = IsPoseUsable(right);
    // The tracked flags are already updated here, so a call without a usable pose still sends both
    // hands back to rest, while the head keeps its last target.
    if (!headUsable && !_leftTracked && !_rightTracked)
        return;

    // The parts stand where the last pass put them, so that is where and when their move begins. A pose that
    // arrives within a frame, before this frame's pass, would otherwise begin its move at the pass itself and
    // never get under way while poses keep coming every frame.
    const double now = engine::Time::Realtime();
    // With a pass at 10.000 s and the next frame's pose at 10.011 s, the move starts at 10.000,
    // and a pass at 10.011 is already 22% along. Going back at most one frame keeps a long gap
    // since the last pass from finishing the move at once.
    _lastUpdateTime = _passed ? std::max(_lastPassTime, now - engine::Time::UnscaledDeltaTime()) : now;

    if (headUsable) {
        _bodyYaw.TrackHead(head.Position, now);
        _headSrc = CurrentPose(Head, head);
        _headTarget = head;
        _hasHeadPose = true;
    }
    if (_leftTracked) {
        _leftSrc = CurrentPose(LeftHand, left);
        _leftTarget = left;
    }
    if (_rightTracked) {
        _rightSrc = CurrentPose(RightHand, right);
        _rightTarget = right;
    }
}

engine::Pose RobotAvatar::CurrentPose(const engine::Ref<engine::Object>& part, const engine::Pose& fallback)
{
    // Without a part there is no present place, so the pose serves as its own source.
    return part ? engine::Pose{part->Transform.Position(), part->Transform.Rotation()} : fallback;
}

void RobotAvatar::OnLateUpdate()
{
    const double now = engine::Time::Realtime();
    _lastPassTime = now;
    _passed = true;
    // Has to run before PoseHand first moves a hand, or a tracked position would be stored as
    // rest. It is retried until a hand part is found, so both hands should be set by then.
    if (!_restCaptured)
        CaptureRest();
    if (!_hasHeadPose)
        return;

    // Stays at 1 once 0.05 s have passed, so a part waits at its target instead of running past
    // it.
    const auto amount = avatar_math::Clamp01(static_cast<float>((now - _lastUpdateTime) / InterpDuration));
    const float yaw = avatar_math::YawDegrees(_headTarget.Rotation);
    const float offset = _bodyYaw.Update(yaw, engine::Time::UnscaledDeltaTime());
    // On a raised floor a robot at world height 0 would stand inside it.
    const engine::Transform* parent = Transform().Parent();
    const float floor = parent ? parent->Position().y : 0;
    // The root takes x and z from the target itself, without blending; only the parts glide.
    Transform().SetPosition({_headTarget.Position.x, floor, _headTarget.Position.z});
    Transform().SetRotation(engine::Rotation::Yaw(yaw + offset));

    if (Head)
        MoveBetween(*Head, _headSrc, _headTarget, amount);
    PoseHand(LeftHand, _leftTracked, _leftSrc, _leftTarget, _leftRest, amount);
    PoseHand(RightHand, _rightTracked, _rightSrc, _rightTarget, _rightRest, amount);
}

void RobotAvatar::CaptureRest()
{
    const auto capture = [this](const engine::Ref<engine::Object>& part, Rest& rest) {
        if (!part)
            return;
        rest = {part->Transform.LocalPosition(), part->Transform.LocalRotation()};
        _restCaptured = true;
    };
    capture(LeftHand, _leftRest);
    capture(RightHand, _rightRest);
}

void RobotAvatar::MoveBetween(engine::Object& part, const engine::Pose& from, const engine::Pose& to, float amount)
{
    part.Transform.SetPositionAndRotation(glm::mix(from.Position, to.Position, amount),
                                          glm::slerp(from.Rotation, to.Rotation, amount));
}

void RobotAvatar::PoseHand(const engine::Ref<engine::Object>& part, bool tracked, const engine::Pose& from,
                           const engine::Pose& to, const Rest& rest, float amount) const
{
    if (!part)
        return;
    if (tracked) {
        MoveBetween(*part, from, to, amount);
    } else if (_restCaptured) {
        // Rest is local to the parent, so an untracked hand follows the body. It returns there at
        // once, without a blend.
        part->Transform.SetLocalPosition(rest.Position);
        part->Transform.SetLocalRotation(rest.Rotation);
    }
}

} // namespace quamel
