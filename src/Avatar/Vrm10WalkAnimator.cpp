#include "Avatar/Vrm10WalkAnimator.h"

#include "Avatar/AvatarMath.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "Scene/Object.h"
#include "Scene/PropertySource.h"
#include "Vrm/HumanoidAnimator.h"

#include <algorithm>
#include <cmath>

namespace quamel {

using engine::vrm::HumanBone;

namespace {

constexpr float TwoPi = 6.2831853F;
constexpr float MinBlendTime = 0.01F;
/// Leaving and landing blend faster than the speed does.
constexpr float AirborneBlendShare = 0.6F;
/// The knees bend further than the hips tuck.
constexpr float KneeTuckRatio = 1.4F;
constexpr float LogEverySeconds = 0.5F;

glm::quat WorldAbout(float degrees, glm::vec3 axis)
{
    return engine::Rotation::AngleAxis(degrees, axis);
}

glm::quat ParentRotation(const engine::Transform& bone)
{
    return bone.Parent() ? bone.Parent()->Rotation() : glm::quat(1, 0, 0, 0);
}

void SetWorld(engine::Transform* bone, glm::quat turn, glm::quat rest)
{
    if (bone)
        bone->SetRotation(turn * ParentRotation(*bone) * rest);
}

glm::vec3 WorldEuler(const engine::Transform* bone)
{
    return bone ? engine::Rotation::ToEuler(bone->Rotation()) : glm::vec3(0);
}

} // namespace

Vrm10WalkAnimator::ReflectionSourceAdapter::ReflectionSourceAdapter(engine::Component& component)
    : _component(&component)
{
    const auto* properties = dynamic_cast<const engine::PropertySource*>(&component);
    if (!properties)
        return;
    _velocity = properties->FindProperty<glm::vec3>("WalkVelocity");
    if (!_velocity)
        _velocity = properties->FindProperty<glm::vec3>("Velocity");
    _grounded = properties->FindProperty<bool>("IsGrounded");
}

glm::vec3 Vrm10WalkAnimator::ReflectionSourceAdapter::WalkVelocity() const
{
    return _component && _velocity ? _velocity() : glm::vec3(0);
}

bool Vrm10WalkAnimator::ReflectionSourceAdapter::IsGrounded() const
{
    return !_component || !_grounded || _grounded();
}

void Vrm10WalkAnimator::OnStart()
{
    auto* animator = Object().GetComponentInChildren<engine::vrm::HumanoidAnimator>(true);
    if (!animator || !animator->IsHuman()) {
        engine::Log::Warning("[Vrm10WalkAnimator] no humanoid Animator found; disabling.");
        SetEnabled(false);
        return;
    }
    _animator = animator;
    _avatarRoot = &animator->Transform();

    const auto take = [animator](HumanBone which, engine::Transform*& bone, glm::quat& rest) {
        bone = animator->GetBoneTransform(which);
        if (bone)
            rest = bone->LocalRotation();
    };
    take(HumanBone::LeftUpperArm, _leftUpperArm, _laRest);
    take(HumanBone::RightUpperArm, _rightUpperArm, _raRest);
    take(HumanBone::LeftUpperLeg, _leftUpperLeg, _llRest);
    take(HumanBone::RightUpperLeg, _rightUpperLeg, _rlRest);
    take(HumanBone::LeftLowerLeg, _leftLowerLeg, _llkRest);
    take(HumanBone::RightLowerLeg, _rightLowerLeg, _rlkRest);
    ResolveSource();
}

void Vrm10WalkAnimator::ResolveSource()
{
    engine::Component* component = SourceComponent.Get();
    if (!component)
        return;
    _sourceIsComponent = dynamic_cast<const ILocomotionSource*>(component) != nullptr;
    if (!_sourceIsComponent)
        _adapter = std::make_unique<ReflectionSourceAdapter>(*component);
}

const Vrm10WalkAnimator::ILocomotionSource* Vrm10WalkAnimator::Source() const
{
    if (_sourceIsComponent)
        return dynamic_cast<const ILocomotionSource*>(SourceComponent.Get());
    return _adapter.get();
}

void Vrm10WalkAnimator::OnLateUpdate()
{
    const ILocomotionSource* source = Source();
    if (!source || !_animator)
        return;
    const float dt = engine::Time::DeltaTime();
    Advance(*source, dt);
    PoseBones();
    if (DebugLog)
        LogState(dt);
}

void Vrm10WalkAnimator::Advance(const ILocomotionSource& source, float dt)
{
    const glm::vec3 velocity = source.WalkVelocity();
    const float speed = std::isfinite(velocity.x) && std::isfinite(velocity.z)
                            ? std::sqrt(velocity.x * velocity.x + velocity.z * velocity.z)
                            : 0.0F;
    // A linear blend by dt/T: the speed settles in one smoothing time at steady frame rates.
    _smoothedSpeed += (speed - _smoothedSpeed) * avatar_math::Clamp01(dt / std::max(SmoothingTime, MinBlendTime));
    _phase += dt * SwingCyclesPerMetre * _smoothedSpeed * TwoPi;
    if (_phase > TwoPi)
        _phase -= TwoPi;
    const float airborne = source.IsGrounded() ? 0.0F : 1.0F;
    _smoothedAirborne += (airborne - _smoothedAirborne)
                         * avatar_math::Clamp01(dt / std::max(SmoothingTime * AirborneBlendShare, MinBlendTime));

    _amplitude = SwingAmplitudeDeg
                 * avatar_math::Clamp01(_smoothedSpeed / std::max(SwingFullAmplitudeAtSpeed, MinBlendTime))
                 * (1 - _smoothedAirborne);
    _swing = std::sin(_phase) * _amplitude;
}

void Vrm10WalkAnimator::PoseBones()
{
    const float tuck = JumpLegTuckDeg * _smoothedAirborne;
    const float raise = JumpArmRaiseDeg * _smoothedAirborne;
    const glm::vec3 right = _avatarRoot->Right();
    const glm::vec3 forward = _avatarRoot->Forward();
    const glm::quat downLeft = WorldAbout(ArmsDownAngleDeg, forward);
    const glm::quat downRight = WorldAbout(-ArmsDownAngleDeg, forward);

    // Each arm swings against the leg of its side, and the sides mirror each other.
    SetWorld(_leftUpperArm, WorldAbout(_swing - raise, right) * downLeft, _laRest);
    SetWorld(_rightUpperArm, WorldAbout(-_swing - raise, right) * downRight, _raRest);
    SetWorld(_leftUpperLeg, WorldAbout(tuck - _swing, right), _llRest);
    SetWorld(_rightUpperLeg, WorldAbout(_swing + tuck, right), _rlRest);
    SetWorld(_leftLowerLeg, WorldAbout(-KneeTuckRatio * tuck, right), _llkRest);
    SetWorld(_rightLowerLeg, WorldAbout(-KneeTuckRatio * tuck, right), _rlkRest);
}

void Vrm10WalkAnimator::LogState(float dt)
{
    _logAccum += dt;
    if (_logAccum < LogEverySeconds)
        return;
    _logAccum = 0;
    const glm::vec3 left = WorldEuler(_leftUpperArm);
    const glm::vec3 right = WorldEuler(_rightUpperArm);
    engine::Log::Info("[Vrm10WalkAnimator] speed={:.2f} swingDeg={:.1f} swingL={:.1f} air={:.2f} "
                      "LARM_world={:.0f},{:.0f},{:.0f} RARM_world={:.0f},{:.0f},{:.0f}",
                      _smoothedSpeed, _amplitude, _swing, _smoothedAirborne, left.x, left.y, left.z, right.x, right.y,
                      right.z);
}

} // namespace quamel
