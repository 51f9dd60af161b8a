/*
 * Turns head movement into a smoothed body offset. `TrackHead` runs for each head pose and leaves
 * a raw velocity; `Update` runs once a frame, smooths that velocity, derives a target offset from
 * it and moves the stored offset there with `SmoothDamp`. Between poses the last raw velocity
 * stays in force.
 */
#include "Avatar/BodyYaw.h"

#include "Avatar/AvatarMath.h"

#include <algorithm>
#include <cmath>

namespace quamel {

namespace {

constexpr double MinApplyInterval = 0.0001;
constexpr float MinFrameSeconds = 0.0001F;
constexpr float VelocityTau = 0.1F;
/// Below this the head counts as standing and the body returns to the head's yaw.
constexpr float StandingSpeed = 0.05F;
/// The turn toward the walking direction fades in between these speeds.
constexpr float TurnFadeStart = 0.1F;
constexpr float TurnFadeWidth = 0.3F;
constexpr float MaxOffsetDegrees = 90.0F;
constexpr float OffsetSmoothTime = 0.18F;

} // namespace

void BodyYaw::TrackHead(glm::vec3 headPosition, double now)
{
    // A velocity needs two positions, so the first call only stores one. The minimum interval
    // prevents a division by zero when two poses carry the same time.
    if (_walkVelInitialised) {
        const auto dt = static_cast<float>(std::max(now - _lastApplyTime, MinApplyInterval));
        _walkVelXZ = {(headPosition.x - _prevHeadPos.x) / dt, 0, (headPosition.z - _prevHeadPos.z) / dt};
    }
    _lastApplyTime = now;
    _prevHeadPos = headPosition;
    _walkVelInitialised = true;
}

float BodyYaw::Update(float headYawDegrees, float frameSeconds)
{
    const float dt = std::max(frameSeconds, MinFrameSeconds);
    const float target = TargetOffset(headYawDegrees, dt);
    const float current = _smoothedBodyDeltaDeg;
    _smoothedBodyDeltaDeg = SmoothDamp(current, current + avatar_math::WrapDegrees180(target - current),
                                       _bodyDeltaVelocity, OffsetSmoothTime, dt);
    return _smoothedBodyDeltaDeg;
}

float BodyYaw::TargetOffset(float headYawDegrees, float dt)
{
    if (!_walkVelInitialised)
        return 0;
    _smoothedVelXZ += (_walkVelXZ - _smoothedVelXZ) * avatar_math::ExponentialBlend(dt, VelocityTau);
    const float speed = glm::length(_smoothedVelXZ);
    // Leaves before `atan2`, as the direction of a nearly zero velocity is mostly noise.
    if (speed <= StandingSpeed)
        return 0;
    const float heading = glm::degrees(std::atan2(_smoothedVelXZ.x, _smoothedVelXZ.z));
    const float weight = avatar_math::SmoothStep01((speed - TurnFadeStart) / TurnFadeWidth);
    const float delta = avatar_math::WrapDegrees180(heading - headYawDegrees);
    // Clamped before weighting: at 0.25 m/s the weight is 0.5, so a heading 120° off the head
    // gives 45°, not 60°.
    return weight * std::clamp(delta, -MaxOffsetDegrees, MaxOffsetDegrees);
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt, float maxSpeed)
{
    const float time = std::max(0.0001F, smoothTime);
    const float omega = 2.0F / time;
    const float x = omega * dt;
    const float decay = 1.0F / (1.0F + x + 0.48F * x * x + 0.235F * x * x * x);
    const float maxChange = maxSpeed * time;
    const float change = std::clamp(current - target, -maxChange, maxChange);
    const float reachable = current - change;
    const float pull = (velocity + omega * change) * dt;
    velocity = (velocity - omega * pull) * decay;
    float result = reachable + (change + pull) * decay;
    // A step that passed the target lands on it, and the velocity is dropped so that it cannot
    // carry the next call beyond.
    if ((target - current > 0) == (result > target)) {
        result = target;
        velocity = 0;
    }
    return result;
}

} // namespace quamel
