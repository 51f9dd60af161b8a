#include "Avatar/AvatarMath.h"
#include "Avatar/Vrm10AvatarAdapter.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "Scene/Transform.h"
#include "Vrm/ControlRig.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quamel {

using engine::vrm::HumanBone;

namespace {

constexpr float ProbeDegrees = 30.0F;
constexpr float MinFrameSeconds = 0.0001F;

struct FingerBones {
    HumanBone Proximal;
    HumanBone Intermediate;
    HumanBone Distal;
};

/// A thumb's first bone in the file is its metacarpal: the three that bend are metacarpal, proximal and distal.
constexpr FingerBones LeftThumb{HumanBone::LeftThumbMetacarpal, HumanBone::LeftThumbProximal,
                                HumanBone::LeftThumbDistal};
constexpr FingerBones RightThumb{HumanBone::RightThumbMetacarpal, HumanBone::RightThumbProximal,
                                 HumanBone::RightThumbDistal};
constexpr std::array<FingerBones, 4> LeftFingers{{
    {HumanBone::LeftIndexProximal, HumanBone::LeftIndexIntermediate, HumanBone::LeftIndexDistal},
    {HumanBone::LeftMiddleProximal, HumanBone::LeftMiddleIntermediate, HumanBone::LeftMiddleDistal},
    {HumanBone::LeftRingProximal, HumanBone::LeftRingIntermediate, HumanBone::LeftRingDistal},
    {HumanBone::LeftLittleProximal, HumanBone::LeftLittleIntermediate, HumanBone::LeftLittleDistal},
}};
constexpr std::array<FingerBones, 4> RightFingers{{
    {HumanBone::RightIndexProximal, HumanBone::RightIndexIntermediate, HumanBone::RightIndexDistal},
    {HumanBone::RightMiddleProximal, HumanBone::RightMiddleIntermediate, HumanBone::RightMiddleDistal},
    {HumanBone::RightRingProximal, HumanBone::RightRingIntermediate, HumanBone::RightRingDistal},
    {HumanBone::RightLittleProximal, HumanBone::RightLittleIntermediate, HumanBone::RightLittleDistal},
}};

glm::quat RestOf(const engine::Transform* bone)
{
    return bone ? bone->LocalRotation() : glm::quat(0, 0, 0, 0);
}

/// A reading that is not a number is a released control.
float FiniteOrZero(float value)
{
    return std::isfinite(value) ? value : 0.0F;
}

void SmoothHandState(AvatarHandState& now, const AvatarHandState& target, float& thumbCurl, float k)
{
    now.Trigger += (target.Trigger - now.Trigger) * k;
    now.Grip += (target.Grip - now.Grip) * k;
    thumbCurl += ((target.ThumbCurled ? 1.0F : 0.0F) - thumbCurl) * k;
}

} // namespace

void Vrm10AvatarAdapter::ApplyHandStates(AvatarHandState left, AvatarHandState right)
{
    for (AvatarHandState* state : {&left, &right}) {
        state->Trigger = FiniteOrZero(state->Trigger);
        state->Grip = FiniteOrZero(state->Grip);
    }
    _leftHandStateTarget = left;
    _rightHandStateTarget = right;
}

void Vrm10AvatarAdapter::CaptureHandAnatomy(bool right)
{
    const char* side = right ? "R" : "L";
    glm::vec3& fingertip = right ? _rHandLocalFingertip : _lHandLocalFingertip;
    glm::vec3& backOfHand = right ? _rHandLocalBackOfHand : _lHandLocalBackOfHand;
    fingertip = {1, 0, 0};
    backOfHand = {0, 1, 0};

    const engine::Transform* hand = right ? _rHand : _lHand;
    if (!hand)
        return;
    const engine::Transform* middle =
        _rig->Bone(right ? HumanBone::RightMiddleProximal : HumanBone::LeftMiddleProximal);
    if (!middle) {
        engine::Log::Warning(
            "[Vrm10AvatarAdapter] {} hand: middle proximal missing; wrist orientation will fall back to world axes.",
            side);
        return;
    }
    const glm::quat toLocal = glm::inverse(hand->Rotation());
    const glm::vec3 finger = avatar_math::Normalized(middle->Position() - hand->Position());
    fingertip = toLocal * finger;

    // The back of the hand is across the fingers and the thumb, which lie the other way round on the right hand.
    glm::vec3 back{0, 1, 0};
    if (const engine::Transform* thumb = _rig->Bone(right ? RightThumb.Proximal : LeftThumb.Proximal)) {
        const glm::vec3 toThumb = avatar_math::Normalized(thumb->Position() - hand->Position());
        back = avatar_math::Normalized(glm::cross(finger, toThumb));
        if (right)
            back = -back;
    }
    backOfHand = toLocal * back;

    engine::Log::Info(
        "[Vrm10AvatarAdapter] {} anatomy captured. worldFinger={} localFinger={} localBack={} handRest={}", side,
        avatar_math::FormatCompact(finger), avatar_math::FormatCompact(fingertip),
        avatar_math::FormatCompact(backOfHand),
        avatar_math::FormatCompact(engine::Rotation::ToEuler(hand->Rotation()), 1));
}

int Vrm10AvatarAdapter::CaptureFingerChains()
{
    const auto bone = [this](HumanBone which) { return _rig->Bone(which); };
    const auto thumb = [&](const FingerBones& b) {
        return CaptureThumbChain(bone(b.Proximal), bone(b.Intermediate), bone(b.Distal));
    };
    const auto finger = [&](const FingerBones& b) {
        return CaptureFingerChain(bone(b.Proximal), bone(b.Intermediate), bone(b.Distal));
    };
    _lThumb = thumb(LeftThumb);
    _lIndex = finger(LeftFingers[0]);
    _lMiddle = finger(LeftFingers[1]);
    _lRing = finger(LeftFingers[2]);
    _lLittle = finger(LeftFingers[3]);
    _rThumb = thumb(RightThumb);
    _rIndex = finger(RightFingers[0]);
    _rMiddle = finger(RightFingers[1]);
    _rRing = finger(RightFingers[2]);
    _rLittle = finger(RightFingers[3]);

    int captured = 0;
    for (const FingerChain* chain :
         {&_lThumb, &_lIndex, &_lMiddle, &_lRing, &_lLittle, &_rThumb, &_rIndex, &_rMiddle, &_rRing, &_rLittle})
        captured += chain->Captured ? 1 : 0;
    return captured;
}

Vrm10AvatarAdapter::FingerChain Vrm10AvatarAdapter::CaptureFingerChain(engine::Transform* proximal,
                                                                       engine::Transform* intermediate,
                                                                       engine::Transform* distal) const
{
    FingerChain chain{proximal,       intermediate,       distal, RestOf(proximal), RestOf(intermediate),
                      RestOf(distal), proximal != nullptr};
    if (!proximal || !intermediate)
        return chain;

    // Bend the first joint a little about each local axis in turn: the one that drops the middle joint furthest
    // is the axis of a curl, in the pose the avatar was loaded in.
    const float restHeight = intermediate->Position().y;
    float best = 0;
    for (const glm::vec3 axis : {glm::vec3(1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1)}) {
        proximal->SetLocalRotation(chain.ProxRest * engine::Rotation::AngleAxis(ProbeDegrees, axis));
        const float moved = intermediate->Position().y - restHeight;
        if (std::abs(moved) > best) {
            chain.CurlAxisLocal = axis;
            chain.CurlSign = moved < 0 ? 1.0F : -1.0F;
            best = std::abs(moved);
        }
    }
    proximal->SetLocalRotation(chain.ProxRest);
    return chain;
}

Vrm10AvatarAdapter::FingerChain Vrm10AvatarAdapter::CaptureThumbChain(engine::Transform* proximal,
                                                                      engine::Transform* intermediate,
                                                                      engine::Transform* distal)
{
    return {
        proximal,  intermediate, distal, RestOf(proximal), RestOf(intermediate), RestOf(distal), proximal != nullptr,
        {1, 0, 0}, 1.0F};
}

void Vrm10AvatarAdapter::ApplyFingerCurls()
{
    const float dt = std::max(engine::Time::UnscaledDeltaTime(), MinFrameSeconds);
    const float k = avatar_math::Clamp01(1.0F - std::exp(-FingerSmoothing * dt));
    SmoothHandState(_leftHandStateNow, _leftHandStateTarget, _lThumbCurl, k);
    SmoothHandState(_rightHandStateNow, _rightHandStateTarget, _rThumbCurl, k);

    ApplyChainCurl(_lThumb, _lThumbCurl, true);
    ApplyChainCurl(_lIndex, _leftHandStateNow.Trigger, false);
    ApplyChainCurl(_lMiddle, _leftHandStateNow.Grip, false);
    ApplyChainCurl(_lRing, _leftHandStateNow.Grip, false);
    ApplyChainCurl(_lLittle, _leftHandStateNow.Grip, false);
    ApplyChainCurl(_rThumb, _rThumbCurl, true);
    ApplyChainCurl(_rIndex, _rightHandStateNow.Trigger, false);
    ApplyChainCurl(_rMiddle, _rightHandStateNow.Grip, false);
    ApplyChainCurl(_rRing, _rightHandStateNow.Grip, false);
    ApplyChainCurl(_rLittle, _rightHandStateNow.Grip, false);
}

void Vrm10AvatarAdapter::ApplyChainCurl(FingerChain chain, float curl, bool isThumb)
{
    if (!chain.Captured)
        return;
    const float amount = avatar_math::Clamp01(std::isfinite(curl) ? curl : 0.0F);
    const auto bend = [&](engine::Transform* bone, glm::quat rest, float fullDegrees) {
        if (bone)
            bone->SetLocalRotation(
                rest * engine::Rotation::AngleAxis(amount * fullDegrees * chain.CurlSign, chain.CurlAxisLocal));
    };
    bend(chain.Proximal, chain.ProxRest, isThumb ? ThumbProxDeg : ProxCurlDeg);
    bend(chain.Intermediate, chain.IntRest, InterCurlDeg);
    bend(chain.Distal, chain.DistRest, DistCurlDeg);
}

} // namespace quamel
