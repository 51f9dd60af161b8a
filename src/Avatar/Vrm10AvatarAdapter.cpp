/*
 * Sets a VRM avatar up for posing from a head and two hands, and runs the pass that moves it each
 * frame. Set-up finds the bones and measures the avatar while it stands as loaded; `Apply` and
 * `SetNetworkBody` then take in targets, and the late update turns them into a pose. The arm
 * lengths and the head offset are world-space measures, so a change of the root's scale calls for
 * taking them again. Without a control rig the component drops its instance and disables itself.
 */
#include "Avatar/Vrm10AvatarAdapter.h"

#include "Avatar/AvatarMath.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "Scene/Object.h"
#include "Vrm/ControlRig.h"
#include "Vrm/VrmInstance.h"

#include <cmath>

namespace quamel {

using engine::vrm::HumanBone;

namespace {

/// A head lower than this over the floor is someone sitting on it or a headset on a desk, never a height to fit.
constexpr float MinFitHeadHeight = 0.6F;
// The fit divides by the eye height, so one at or below this gets no fit.
constexpr float MinFitEyeHeight = 0.01F;
/// Fits closer to 1 than this leave the avatar at its own size.
constexpr float FitTolerance = 0.02F;
/// The eye lies about this far above the head bone of an avatar without eye bones.
constexpr float HeadToEye = 0.05F;
constexpr float MinEyeHeight = 0.6F;
constexpr float MaxEyeHeight = 2.5F;
constexpr float DefaultGestureSeconds = 3.0F;

} // namespace

// `CacheBones` comes first because later steps read the bone pointers it fills. Resetting `_vrm`
// when there is no rig is what makes `OnLateUpdate` and `FitHeight` return early.
void Vrm10AvatarAdapter::OnCreated()
{
    _vrm = Object().GetComponent<engine::vrm::VrmInstance>();
    _rig = _vrm && _vrm->Runtime() ? _vrm->Runtime()->ControlRig() : nullptr;
    if (!_rig) {
        engine::Log::Warning("[Vrm10AvatarAdapter] {} has no control rig; it gets no three-point IK.", Object().Name);
        _vrm.Reset();
        SetEnabled(false);
        return;
    }
    CacheBones();
    engine::Log::Info("[Vrm10AvatarAdapter] cached {}/10 finger chains.", CaptureFingerChains());
    CaptureRests();
    RecacheArmLengths();
    MeasureEyeHeight();
    DetectAuthoredFacing();
    CaptureHeadOffset();
    CaptureHandAnatomy(true);
    CaptureHandAnatomy(false);
}

void Vrm10AvatarAdapter::CacheBones()
{
    const auto bone = [this](HumanBone which) { return _rig->Bone(which); };
    _hips = bone(HumanBone::Hips);
    _head = bone(HumanBone::Head);
    _lShoulder = bone(HumanBone::LeftShoulder);
    _lUpper = bone(HumanBone::LeftUpperArm);
    _lLower = bone(HumanBone::LeftLowerArm);
    _lHand = bone(HumanBone::LeftHand);
    _rShoulder = bone(HumanBone::RightShoulder);
    _rUpper = bone(HumanBone::RightUpperArm);
    _rLower = bone(HumanBone::RightLowerArm);
    _rHand = bone(HumanBone::RightHand);
    _lUpperLeg = bone(HumanBone::LeftUpperLeg);
    _lLowerLeg = bone(HumanBone::LeftLowerLeg);
    _lFoot = bone(HumanBone::LeftFoot);
    _rUpperLeg = bone(HumanBone::RightUpperLeg);
    _rLowerLeg = bone(HumanBone::RightLowerLeg);
    _rFoot = bone(HumanBone::RightFoot);
}

// Has to run before the first late update poses the limbs, or a posed arm would be kept as its
// rest. A missing bone leaves its rest unset, which does no harm for the arms, since
// `RelaxArmToRest` skips missing bones too.
void Vrm10AvatarAdapter::CaptureRests()
{
    const auto rest = [](const engine::Transform* bone, glm::quat& out) {
        if (bone)
            out = bone->LocalRotation();
    };
    rest(_lUpperLeg, _lUpperLegRest);
    rest(_lLowerLeg, _lLowerLegRest);
    rest(_lFoot, _lFootRest);
    rest(_rUpperLeg, _rUpperLegRest);
    rest(_rLowerLeg, _rLowerLegRest);
    rest(_rFoot, _rFootRest);
    rest(_lUpper, _lUpperRest);
    rest(_lLower, _lLowerRest);
    rest(_lHand, _lHandRest);
    rest(_rUpper, _rUpperRest);
    rest(_rLower, _rLowerRest);
    rest(_rHand, _rHandRest);
}

// Takes the mean height of both eye bones, or the head bone plus 5 cm when either eye is missing:
// a head at 1.40 m over the root gives 1.45 m. A result outside the limits leaves the default in
// place.
void Vrm10AvatarAdapter::MeasureEyeHeight()
{
    const float rootY = Transform().Position().y;
    const engine::Transform* leftEye = _rig->Bone(HumanBone::LeftEye);
    const engine::Transform* rightEye = _rig->Bone(HumanBone::RightEye);
    float measured = 0;
    if (leftEye && rightEye)
        measured = (leftEye->Position().y + rightEye->Position().y) * 0.5F - rootY;
    else if (_head)
        measured = _head->Position().y - rootY + HeadToEye;
    if (measured > MinEyeHeight && measured < MaxEyeHeight)
        _eyeHeightFromRoot = measured;
}

void Vrm10AvatarAdapter::DetectAuthoredFacing()
{
    const engine::Transform* left = _lShoulder ? _lShoulder : _lUpper;
    const engine::Transform* right = _rShoulder ? _rShoulder : _rUpper;
    if (!left || !right)
        return;
    // An avatar facing +z has its left side at −x; one whose left lies further along +x was made facing −z.
    const float leftX = Transform().InverseTransformPoint(left->Position()).x;
    // Comparing in the root's own space keeps the result independent of how the avatar is turned
    // in the world.
    const float rightX = Transform().InverseTransformPoint(right->Position()).x;
    if (leftX > rightX) {
        _faceYawOffsetDeg = 180;
        engine::Log::Info("[Vrm10AvatarAdapter] avatar authored facing -Z; applying 180° yaw offset.");
    }
}

// Undoes the root's rotation but not its scale, so the offset is in world metres and goes stale
// when the scale changes. `PlaceRoot` turns it back by the new rotation to find where the root
// belongs.
void Vrm10AvatarAdapter::CaptureHeadOffset()
{
    if (!_head)
        return;
    _headLocalOffset = glm::inverse(Transform().Rotation()) * (_head->Position() - Transform().Position());
    _headLocalOffsetCaptured = true;
}

void Vrm10AvatarAdapter::Apply(const engine::Pose& head, const engine::Pose& left, const engine::Pose& right)
{
    // A head that cannot be followed would turn the body and the smoothed velocity into NaN for good.
    if (IsPoseUsable(head)) {
        FitHeight(head);
        _bodyYaw.TrackHead(head.Position, engine::Time::Realtime());
        _headTarget = head;
    }
    // Hands are stored even when unusable, because that is how `SolveArms` learns to relax the
    // arm.
    _leftTarget = left;
    _rightTarget = right;
}

// Uses the received root height first, then the parent's height, then 0. The fit happens once, so
// a received height counts in it only if it arrived before the first head that fits.
float Vrm10AvatarAdapter::FloorHeight() const
{
    if (std::isfinite(_netRootY))
        return _netRootY;
    const engine::Transform* parent = Transform().Parent();
    return parent ? parent->Position().y : 0.0F;
}

void Vrm10AvatarAdapter::FitHeight(const engine::Pose& head)
{
    // The user's height is the head's height over the floor the avatar stands on, not over the world's origin.
    const float headHeight = head.Position.y - FloorHeight();
    if (!_vrm || _scaleCalibrated || headHeight <= MinFitHeadHeight || _eyeHeightFromRoot <= MinFitEyeHeight)
        return;
    // Captured once and kept, so that a later fit starts from the avatar's own size instead of
    // multiplying an earlier factor.
    if (!_baseScaleCaptured) {
        _baseScale = Transform().LocalScale();
        _baseScaleCaptured = true;
    }
    // A head 1.8 m over the floor and eyes at 1.5 m give 1.2; a head at 0.7 m gives 0.47, which is
    // raised to 0.5.
    const float factor = glm::clamp(headHeight / _eyeHeightFromRoot, MinScale, MaxScale);
    if (std::abs(factor - 1.0F) > FitTolerance) {
        Transform().SetLocalScale(_baseScale * factor);
        RecacheArmLengths();
        engine::Log::Info("[Vrm10AvatarAdapter] scaled to {:.3f}x for HMD height {:.2f}m vs avatar eye {:.2f}m.",
                          factor, headHeight, _eyeHeightFromRoot);
        CaptureHeadOffset();
    } else {
        Transform().SetLocalScale(_baseScale);
    }
    _scaleCalibrated = true;
}

// The base scale goes back first, so that the lengths and the offset are measured at the size that
// stays in use until the next fit.
void Vrm10AvatarAdapter::RecalibrateHeight()
{
    if (_baseScaleCaptured)
        Transform().SetLocalScale(_baseScale);
    if (_vrm) {
        RecacheArmLengths();
        CaptureHeadOffset();
    }
    _scaleCalibrated = false;
    engine::Log::Info(
        "[Vrm10AvatarAdapter] height recalibration requested (recenter) — re-fitting to live HMD height.");
}

void Vrm10AvatarAdapter::MarkNetworked()
{
    _isNetworked = true;
}

// Each value is judged by itself: a NaN speed beside a good height keeps the last speed and still
// switches the avatar to network easing.
void Vrm10AvatarAdapter::SetNetworkBody(float rootWorldY, float planarSpeed)
{
    const bool heightUsable = std::isfinite(rootWorldY);
    const bool speedUsable = std::isfinite(planarSpeed);
    if (heightUsable)
        _netRootY = rootWorldY;
    if (speedUsable)
        _netSpeed = planarSpeed;
    if (heightUsable || speedUsable)
        _isNetworked = true;
}

// An empty name stops a running wave, since `GestureActive` asks for a name.
void Vrm10AvatarAdapter::PlayGesture(const std::string& name, float seconds)
{
    _gesture = name;
    _gestureT0 = engine::Time::Realtime();
    _gestureDur = seconds > 0 ? seconds : DefaultGestureSeconds;
}

bool Vrm10AvatarAdapter::GestureActive() const
{
    return !_gesture.empty() && engine::Time::Realtime() - _gestureT0 < _gestureDur;
}

// The order matters. The root moves first, because the head's local rotation depends on its
// parent's world rotation and the arms start from where the shoulders now are. The wave follows
// `SolveArms` so that it replaces the right arm's pose.
void Vrm10AvatarAdapter::OnLateUpdate()
{
    if (!_vrm)
        return;
    const Working working = WorkingPoses();
    // Until a head has arrived there is nowhere to stand and no yaw to turn to.
    if (!IsPoseUsable(working.Head))
        return;
    const float dt = engine::Time::UnscaledDeltaTime();
    const float headYaw = avatar_math::YawDegrees(working.Head.Rotation);
    const float bodyOffset = _bodyYaw.Update(headYaw, dt);
    PlaceRoot(working, headYaw + bodyOffset);
    TurnHead(working.Head);
    SolveArms(working);
    if (GestureActive())
        ApplyGestureRightArm();
    UpdateLegCycle(working.Speed);
    ApplyFingerCurls();
}

// `PlaceRoot` adds the facing offset to the body's yaw, and this takes it off again: a body yaw of
// 30° with an offset of 180° gives a root at 210° and a result of 30°.
glm::quat Vrm10AvatarAdapter::BodyRotation() const
{
    return Transform().Rotation() * engine::Rotation::Yaw(-_faceYawOffsetDeg);
}

} // namespace quamel
