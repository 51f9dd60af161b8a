/*
 * Works out the poses for the frame, easing those that come from the network, and from them places
 * the root and turns the head bone. A local avatar uses its targets as they are. The root has to
 * be placed before the head is turned, since the head's local rotation is worked out against its
 * parent's world rotation.
 */
#include "Avatar/AvatarMath.h"
#include "Avatar/Vrm10AvatarAdapter.h"
#include "Core/Time.h"
#include "Scene/Object.h"

#include <algorithm>
#include <cmath>

namespace quamel {

namespace {

// Keeps the easing step above zero even in a frame that reports no elapsed time.
constexpr float MinFrameSeconds = 0.0001F;

} // namespace

// `RootY` and `Speed` stay NaN unless smoothing fills them, which tells later steps that nothing
// was received.
Vrm10AvatarAdapter::Working Vrm10AvatarAdapter::WorkingPoses()
{
    Working working{_headTarget, _leftTarget, _rightTarget};
    if (_isNetworked)
        SmoothNetworked(working, std::max(engine::Time::UnscaledDeltaTime(), MinFrameSeconds));
    return working;
}

void Vrm10AvatarAdapter::SmoothNetworked(Working& working, float dt)
{
    if (!_renderInit) {
        _headRender = _headTarget;
        _leftRender = _leftTarget;
        _rightRender = _rightTarget;
        _rootYRender = _netRootY;
        // The speed is eased by adding to itself, so a NaN start would never go away. The root
        // height may start as NaN, because the check below then snaps it to the received one.
        _speedRender = std::isnan(_netSpeed) ? 0.0F : _netSpeed;
        _renderInit = true;
    }
    SmoothHead(dt);
    working.Head = _headRender;
    working.Left = SmoothHand(_leftRender, _leftTarget, dt);
    working.Right = SmoothHand(_rightRender, _rightTarget, dt);

    if (!std::isnan(_netRootY)) {
        const bool near = !std::isnan(_rootYRender) && std::abs(_rootYRender - _netRootY) <= RootYSnapThreshold;
        _rootYRender =
            near ? _rootYRender + (_netRootY - _rootYRender) * avatar_math::ExponentialBlend(dt, RootYTau) : _netRootY;
        working.RootY = _rootYRender;
    }
    if (!std::isnan(_netSpeed)) {
        _speedRender += (_netSpeed - _speedRender) * avatar_math::ExponentialBlend(dt, SpeedTau);
        working.Speed = _speedRender;
    }
}

void Vrm10AvatarAdapter::SmoothHead(float dt)
{
    if (!IsPoseUsable(_headTarget))
        return;
    // A smoothed head that never held a pose (the first packets had none) starts at the first one that does.
    const bool jump =
        !IsPoseUsable(_headRender) || glm::distance(_headRender.Position, _headTarget.Position) > PosSnapThreshold;
    if (jump)
        _headRender = _headTarget;
    else
        EaseTowards(_headRender, _headTarget, dt);
}

engine::Pose Vrm10AvatarAdapter::SmoothHand(engine::Pose& smoothed, const engine::Pose& target, float dt) const
{
    // An untracked hand is passed through, so that its arm relaxes; the smoothed hand waits where it was.
    if (!IsPoseUsable(target))
        return target;
    // A hand that comes back within 1.5 m of where it was lost eases over from there; a farther
    // one snaps.
    if (IsPoseUsable(smoothed) && glm::distance(smoothed.Position, target.Position) <= PosSnapThreshold)
        EaseTowards(smoothed, target, dt);
    else
        smoothed = target;
    return smoothed;
}

void Vrm10AvatarAdapter::EaseTowards(engine::Pose& smoothed, const engine::Pose& target, float dt) const
{
    const float k = avatar_math::ExponentialBlend(dt, HeadHandTau);
    smoothed.Position += (target.Position - smoothed.Position) * k;
    // `slerp` needs unit quaternions, and normalizing each result stops rounding errors from
    // building up over the frames.
    smoothed.Rotation = glm::normalize(glm::slerp(smoothed.Rotation, target.Rotation, k));
}

// Steps back from the head by the turned offset, so that the head bone ends up over or under the
// tracked head; the height is then replaced by the floor's. For a head at z = 3 and an offset of
// 0.1 along z, the root stands at z = 2.9 with no yaw and at 3.1 with 180°.
void Vrm10AvatarAdapter::PlaceRoot(const Working& working, float bodyYawDegrees)
{
    const glm::quat rotation = engine::Rotation::Yaw(bodyYawDegrees + _faceYawOffsetDeg);
    glm::vec3 position = working.Head.Position;
    if (_headLocalOffsetCaptured)
        position -= rotation * _headLocalOffset;
    if (std::isfinite(working.RootY)) {
        position.y = working.RootY;
    } else {
        const engine::Transform* parent = Transform().Parent();
        position.y = parent ? parent->Position().y : 0.0F;
    }
    Transform().SetPosition(position);
    Transform().SetRotation(rotation);
}

void Vrm10AvatarAdapter::TurnHead(const engine::Pose& head)
{
    if (!_head)
        return;
    const engine::Transform* parent = _head->Parent();
    const glm::quat parentRotation = parent ? parent->Rotation() : glm::quat(1, 0, 0, 0);
    // An avatar made facing −z has its face along the head bone's −z: turn it round with the body.
    const glm::quat facing = engine::Rotation::Yaw(_faceYawOffsetDeg);
    // Dividing out the parent's rotation gives the bone the wanted world rotation however the root
    // and the bones between are turned.
    _head->SetLocalRotation(glm::inverse(parentRotation) * head.Rotation * facing);
}

} // namespace quamel
