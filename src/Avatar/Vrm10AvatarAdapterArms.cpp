/*
 * Bends the arms so that the hands reach their targets, turns the wrists to match the controllers,
 * and plays the wave. A usable hand pose goes through a two-bone solve in world space, and an
 * unusable one puts the arm back to its rest rotations. The wave feeds a made-up target to the
 * same solve for the right arm. The solve relies on cached bone lengths that match the avatar's
 * current scale and on the root having been placed for this frame.
 */
#include "Avatar/AvatarMath.h"
#include "Avatar/Vrm10AvatarAdapter.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Scene/Object.h"

#include <algorithm>
#include <cmath>

namespace quamel {

using avatar_math::FormatCompact;
using avatar_math::FromTo;
using avatar_math::Normalized;

namespace {

/// A straight arm locks its elbow and flips; reaching a little short keeps the bend defined.
constexpr float ReachMargin = 0.99F;
// A target nearer to the shoulder than this has no dependable direction, so the arm is left as it
// is.
constexpr float MinReach = 0.001F;
/// Where the elbow points, in the body's axes: down, outward and back.
constexpr float PoleDown = 0.3F;
// Multiplied by the pole sign, −1 for the left arm and +1 for the right, so that each elbow points
// away from the body.
constexpr float PoleOut = 0.5F;
constexpr float PoleBack = 0.2F;
// Compared with a squared length, so it stands for a cross product about 0.001 long.
constexpr float DegenerateCross = 1e-6F;
constexpr float MinProjection = 0.001F;
constexpr std::int64_t ArmLogEveryFrames = 60;
constexpr std::int64_t WristLogEveryFrames = 61;

/// The wave: the hand rises over the first quarter second and sinks over the last 0.35 s, swinging 9 rad/s.
constexpr float WaveRiseRate = 4.0F;
constexpr float WaveFallSeconds = 0.35F;
// One full swing takes about 0.7 s (2π / 9).
constexpr float WaveRadiansPerSecond = 9.0F;
// Keeps the wave's target off the shoulder when the arm is very short.
constexpr float WaveMinReach = 0.1F;

float Distance(const engine::Transform* a, const engine::Transform* b)
{
    return glm::distance(a->Position(), b->Position());
}

glm::vec3 PositionOrZero(const engine::Transform* bone)
{
    return bone ? bone->Position() : glm::vec3(0);
}

} // namespace

// The lengths are world distances and so include the root's scale; they must be taken again
// whenever it changes. An arm with a missing bone keeps its lengths at 0, which `SolveArmTwoBone`
// refuses.
void Vrm10AvatarAdapter::RecacheArmLengths()
{
    if (_lUpper && _lLower && _lHand) {
        _lUpperLen = Distance(_lUpper, _lLower);
        _lLowerLen = Distance(_lLower, _lHand);
    }
    if (_rUpper && _rLower && _rHand) {
        _rUpperLen = Distance(_rUpper, _rLower);
        _rLowerLen = Distance(_rLower, _rHand);
    }
}

// The two arms are decided separately, so one hand can lose tracking and relax while the other
// goes on following its controller.
void Vrm10AvatarAdapter::SolveArms(const Working& working)
{
    const bool leftTracked = IsPoseUsable(working.Left);
    const bool rightTracked = IsPoseUsable(working.Right);
    if (DebugLog && engine::Time::FrameCount() % ArmLogEveryFrames == 0)
        LogArms(working);
    if (leftTracked)
        SolveArmTwoBone(_lUpper, _lLower, _lHand, _lUpperLen, _lLowerLen, working.Left, -1, _lHandLocalFingertip,
                        _lHandLocalBackOfHand, "L");
    else
        RelaxArmToRest(_lUpper, _lLower, _lHand, _lUpperRest, _lLowerRest, _lHandRest);
    if (rightTracked)
        SolveArmTwoBone(_rUpper, _rLower, _rHand, _rUpperLen, _rLowerLen, working.Right, +1, _rHandLocalFingertip,
                        _rHandLocalBackOfHand, "R");
    else
        RelaxArmToRest(_rUpper, _rLower, _rHand, _rUpperRest, _rLowerRest, _rHandRest);
}

// Finds the elbow from the two bone lengths and the distance to the target, then swings the upper
// arm onto it, the lower arm onto the target, and last the wrist. `target` is a copy, so
// shortening the reach does not touch the caller's pose. The negated comparisons also turn away
// NaN lengths.
void Vrm10AvatarAdapter::SolveArmTwoBone(engine::Transform* upper, engine::Transform* lower, engine::Transform* hand,
                                         float upperLen, float lowerLen, engine::Pose target, float poleSign,
                                         glm::vec3 localFingertip, glm::vec3 localBackOfHand, const char* label)
{
    if (!upper || !lower || !hand || !(upperLen > 0) || !(lowerLen > 0))
        return;
    const glm::vec3 shoulder = upper->Position();
    glm::vec3 toTarget = target.Position - shoulder;
    float dist = glm::length(toTarget);
    const float maxReach = (upperLen + lowerLen) * ReachMargin;
    // With two bones of 0.3 m the limit is 0.594 m, so a hand 0.8 m away is pulled in along the
    // same line to 0.594 m.
    if (dist > maxReach) {
        toTarget = toTarget / dist * maxReach;
        target.Position = shoulder + toTarget;
        dist = maxReach;
    } else if (dist < MinReach) {
        return;
    }
    const glm::vec3 direction = toTarget / dist;

    const glm::quat body = BodyRotation();
    const glm::vec3 right = body * glm::vec3(1, 0, 0);
    const glm::vec3 up = body * glm::vec3(0, 1, 0);
    const glm::vec3 forward = body * glm::vec3(0, 0, 1);
    const glm::vec3 pole = up * -PoleDown + right * (PoleOut * poleSign) + forward * -PoleBack;

    // The normal of the plane the arm bends in. It vanishes when the target lies along the pole,
    // so the world's y and then z axis step in; no direction is parallel to both.
    glm::vec3 normal = glm::cross(direction, pole);
    if (glm::dot(normal, normal) < DegenerateCross)
        normal = glm::cross(direction, glm::vec3(0, 1, 0));
    if (glm::dot(normal, normal) < DegenerateCross)
        normal = glm::cross(direction, glm::vec3(0, 0, 1));
    normal = Normalized(normal);
    // The part of the pole at right angles to the reach, which is the side the elbow moves to.
    // With a fallback normal it may point the other way, hence the flip.
    glm::vec3 bend = Normalized(glm::cross(normal, direction));
    if (glm::dot(pole, bend) < 0)
        bend = -bend;

    // The law of cosines gives the shoulder's angle between the target and the elbow.
    const float cosAngle =
        std::clamp((upperLen * upperLen + dist * dist - lowerLen * lowerLen) / (2 * upperLen * dist), -1.0F, 1.0F);
    // With both bones and the distance at 0.3 m the cosine is 0.5, so the elbow lies 0.15 m along
    // the reach and 0.26 m to the side. A target too close for the bones to fold onto can push the
    // cosine past 1; the clamp then gives a straight upper arm instead of a NaN.
    const float sinAngle = std::sqrt(std::max(0.0F, 1 - cosAngle * cosAngle));
    const glm::vec3 elbow = shoulder + direction * upperLen * cosAngle + bend * upperLen * sinAngle;

    upper->SetRotation(FromTo(lower->Position() - shoulder, elbow - shoulder) * upper->Rotation());
    // Read again because turning the upper arm has just carried the elbow and the hand along.
    const glm::vec3 elbowNow = lower->Position();
    lower->SetRotation(FromTo(hand->Position() - elbowNow, target.Position - elbowNow) * lower->Rotation());
    AlignWrist(*hand, target, localFingertip, localBackOfHand, label);
}

// First swings the hand so that its fingers point along the controller's forward axis. The roll
// that follows turns about that same axis, so it leaves the fingers where the swing put them.
void Vrm10AvatarAdapter::AlignWrist(engine::Transform& hand, const engine::Pose& target, glm::vec3 localFingertip,
                                    glm::vec3 localBackOfHand, const char* label)
{
    const glm::vec3 targetForward = target.Rotation * glm::vec3(0, 0, 1);
    const glm::vec3 targetUp = target.Rotation * glm::vec3(0, 1, 0);
    hand.SetRotation(FromTo(hand.Rotation() * localFingertip, targetForward) * hand.Rotation());

    // Then roll about the fingers until the back of the hand faces the controller's top.
    const glm::vec3 axis = Normalized(targetForward);
    const glm::vec3 back = Normalized(avatar_math::ProjectOnPlane(hand.Rotation() * localBackOfHand, axis));
    const glm::vec3 top = Normalized(avatar_math::ProjectOnPlane(targetUp, axis));
    // If the back of the hand lies along the fingers it has no direction left in the plane, and
    // the swing alone stands.
    if (glm::dot(back, back) > MinProjection && glm::dot(top, top) > MinProjection) {
        const float roll = avatar_math::SignedAngle(back, top, axis);
        hand.SetRotation(engine::Rotation::AngleAxis(roll, axis) * hand.Rotation());
    }

    const std::int64_t frame = engine::Time::FrameCount();
    if (!DebugLog || frame - _wristDiagFrame < WristLogEveryFrames)
        return;
    _wristDiagFrame = frame;
    engine::Log::Info("[Vrm10AvatarAdapter:wrist {}] tgtFwd={} tgtUp={} fingerW={} backW={}", label,
                      FormatCompact(targetForward), FormatCompact(targetUp),
                      FormatCompact(hand.Rotation() * localFingertip),
                      FormatCompact(hand.Rotation() * localBackOfHand));
}

// Sets local rotations, so the relaxed arm still moves and turns with the body.
void Vrm10AvatarAdapter::RelaxArmToRest(engine::Transform* upper, engine::Transform* lower, engine::Transform* hand,
                                        glm::quat upperRest, glm::quat lowerRest, glm::quat handRest)
{
    if (upper)
        upper->SetLocalRotation(upperRest);
    if (lower)
        lower->SetLocalRotation(lowerRest);
    if (hand)
        hand->SetLocalRotation(handRest);
}

void Vrm10AvatarAdapter::ApplyGestureRightArm()
{
    if (!_rUpper || !_rLower || !_rHand || !(_rUpperLen > 0) || !(_rLowerLen > 0))
        return;
    const auto t = static_cast<float>(engine::Time::Realtime() - _gestureT0);
    // Rises at 4 per second to 1 and falls to 0 over the end. A wave of 0.3 s is too short for the
    // top: both lines meet at 0.5 after 0.125 s.
    const float envelope = avatar_math::Clamp01(std::min(WaveRiseRate * t, (_gestureDur - t) / WaveFallSeconds));
    const float wave = std::sin(WaveRadiansPerSecond * t);
    const float reach = std::max(_rUpperLen + _rLowerLen, WaveMinReach);

    const glm::quat body = BodyRotation();
    // At full height the hand is 0.8 of the reach above the shoulder and swings between 0.16 and
    // 0.52 of it to the side. Its farthest point is about 0.96 of the reach, inside the solver's
    // 0.99 limit. The body's rotation as target rotation points the fingers forward.
    const engine::Pose target{_rUpper->Position()
                                  + body
                                        * glm::vec3(reach * (0.34F + 0.18F * envelope * wave),
                                                    reach * (0.18F + 0.62F * envelope), reach * 0.12F),
                              body};
    SolveArmTwoBone(_rUpper, _rLower, _rHand, _rUpperLen, _rLowerLen, target, +1, _rHandLocalFingertip,
                    _rHandLocalBackOfHand, "R-gesture");
}

// The shoulder values are the positions of the upper-arm bones, from which the solver measures its
// reach; a missing bone prints as zero.
void Vrm10AvatarAdapter::LogArms(const Working& working) const
{
    engine::Log::Info("[Vrm10AvatarAdapter:armIK] leftTracked={} rightTracked={} lTarget={} rTarget={} "
                      "lShoulder={} rShoulder={} avRoot={}",
                      engine::TrueFalse(IsPoseUsable(working.Left)), engine::TrueFalse(IsPoseUsable(working.Right)),
                      FormatCompact(working.Left.Position), FormatCompact(working.Right.Position),
                      FormatCompact(PositionOrZero(_lUpper)), FormatCompact(PositionOrZero(_rUpper)),
                      FormatCompact(Transform().Position()));
}

} // namespace quamel
