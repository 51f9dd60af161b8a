#pragma once

#include "Avatar/BodyYaw.h"
#include "Avatar/IAvatarPoseApplier.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <limits>
#include <string>

namespace engine {
class Transform;
namespace vrm {
class ControlRig;
class VrmInstance;
} // namespace vrm
} // namespace engine

namespace quamel {

class Locomotion;

/// Poses a VRM avatar from the head and the two hands: the root stands under the head on the floor and turns with
/// the head's yaw (and toward the way it walks), the head bone takes the head's rotation, each arm reaches for its
/// hand with the elbow out, down and back and the hand along the controller, the legs step with the walking speed
/// and the fingers curl with the trigger, grip and thumb. The loader adds it beside the avatar's `VrmInstance`; it
/// works on the control rig after the late updates, so whatever else moved the bones this frame is overwritten.
///
/// The local avatar calls `Apply` and `ApplyHandStates` every frame. A remote participant's poses arrive in
/// packets: after `MarkNetworked` (or `SetNetworkBody`) the pass eases toward each new pose, snapping across jumps
/// beyond 1.5 m, and stands the root at the received height. An unusable head, root height or speed changes
/// nothing; an unusable hand relaxes its arm to the avatar's rest pose. The first usable head above 0.6 m over the
/// floor scales the avatar so that its eyes meet the head, once, until `RecalibrateHeight`.
class Vrm10AvatarAdapter : public engine::Component, public IAvatarPoseApplier {
public:
    /// A finger's three bones and the local axis about which it bends, found at set-up.
    struct FingerChain {
        engine::Transform* Proximal = nullptr;
        engine::Transform* Intermediate = nullptr;
        engine::Transform* Distal = nullptr;
        glm::quat ProxRest{0, 0, 0, 0};
        glm::quat IntRest{0, 0, 0, 0};
        glm::quat DistRest{0, 0, 0, 0};
        /// The proximal bone exists; a chain that is not captured never moves.
        bool Captured = false;
        glm::vec3 CurlAxisLocal{0, 0, 1};
        /// +1 or −1: the direction of a positive curl about the axis.
        float CurlSign = -1;
    };

    static constexpr float HeadHandTau = 0.08F;
    static constexpr float RootYTau = 0.06F;
    static constexpr float SpeedTau = 0.12F;
    static constexpr float PosSnapThreshold = 1.5F;
    static constexpr float RootYSnapThreshold = 1.0F;
    /// The eye height taken when the rig shows none between 0.6 and 2.5 m.
    static constexpr float DefaultEyeHeight = 1.5F;
    static constexpr float MinScale = 0.5F;
    static constexpr float MaxScale = 2.5F;
    static constexpr float FingerSmoothing = 18.0F;
    static constexpr float ProxCurlDeg = 90.0F;
    static constexpr float InterCurlDeg = 90.0F;
    static constexpr float DistCurlDeg = 90.0F;
    static constexpr float ThumbProxDeg = 35.0F;

    /// Diagnostic lines: the arms and wrists every second or so, and each height fit.
    bool DebugLog = false;

    void Apply(const engine::Pose& head, const engine::Pose& left, const engine::Pose& right) override;
    void ApplyHandStates(AvatarHandState left, AvatarHandState right) override;
    /// The eye height found at set-up, or 1.5 m.
    float EyeHeightFromRoot() const override { return _eyeHeightFromRoot; }

    /// From now on the poses come from the network and are eased.
    void MarkNetworked();
    /// The received root height (world y) and planar walking speed (m/s). A value that is not finite is ignored.
    void SetNetworkBody(float rootWorldY, float planarSpeed);
    /// Undoes the height fit; the next head above 0.6 m fits again.
    void RecalibrateHeight();

    /// Waves the right arm for `seconds` (3 when not positive); any non-empty name waves. A second call restarts.
    void PlayGesture(const std::string& name, float seconds);
    bool GestureActive() const;

protected:
    void OnCreated() override;
    void OnLateUpdate() override;

private:
    /// The poses and body values the pass works with this frame.
    struct Working {
        engine::Pose Head;
        engine::Pose Left;
        engine::Pose Right;
        float RootY = std::numeric_limits<float>::quiet_NaN();
        float Speed = std::numeric_limits<float>::quiet_NaN();
    };

    // Set-up and intake (Vrm10AvatarAdapter.cpp).
    void CacheBones();
    /// The local rotations of the arm and leg bones, as loaded.
    void CaptureRests();
    void MeasureEyeHeight();
    void DetectAuthoredFacing();
    void CaptureHeadOffset();
    void FitHeight(const engine::Pose& head);
    float FloorHeight() const;

    // Smoothing, body yaw, root and head (Vrm10AvatarAdapterBody.cpp).
    Working WorkingPoses();
    void SmoothNetworked(Working& working, float dt);
    void SmoothHead(float dt);
    engine::Pose SmoothHand(engine::Pose& smoothed, const engine::Pose& target, float dt) const;
    void EaseTowards(engine::Pose& smoothed, const engine::Pose& target, float dt) const;
    void PlaceRoot(const Working& working, float bodyYawDegrees);
    void TurnHead(const engine::Pose& head);

    // Legs (Vrm10AvatarAdapterLegs.cpp).
    void UpdateLegCycle(float speed);
    void PoseLegsAirborne();
    void PoseLegsWalking(float speed, float dt);

    // Arms, wrists and the wave (Vrm10AvatarAdapterArms.cpp).
    void RecacheArmLengths();
    void SolveArms(const Working& working);
    void SolveArmTwoBone(engine::Transform* upper, engine::Transform* lower, engine::Transform* hand, float upperLen,
                         float lowerLen, engine::Pose target, float poleSign, glm::vec3 localFingertip,
                         glm::vec3 localBackOfHand, const char* label);
    void AlignWrist(engine::Transform& hand, const engine::Pose& target, glm::vec3 localFingertip,
                    glm::vec3 localBackOfHand, const char* label);
    void RelaxArmToRest(engine::Transform* upper, engine::Transform* lower, engine::Transform* hand,
                        glm::quat upperRest, glm::quat lowerRest, glm::quat handRest);
    void ApplyGestureRightArm();
    void LogArms(const Working& working) const;

    // Hand anatomy and fingers (Vrm10AvatarAdapterHands.cpp).
    void CaptureHandAnatomy(bool right);
    int CaptureFingerChains();
    FingerChain CaptureFingerChain(engine::Transform* proximal, engine::Transform* intermediate,
                                   engine::Transform* distal) const;
    static FingerChain CaptureThumbChain(engine::Transform* proximal, engine::Transform* intermediate,
                                         engine::Transform* distal);
    void ApplyFingerCurls();
    static void ApplyChainCurl(FingerChain chain, float curl, bool isThumb);

    /// The body's own frame: the root's rotation without the turn that faces an avatar authored backwards.
    glm::quat BodyRotation() const;

    engine::Ref<engine::vrm::VrmInstance> _vrm;
    engine::vrm::ControlRig* _rig = nullptr;

    engine::Transform* _hips = nullptr;
    engine::Transform* _head = nullptr;
    engine::Transform* _lShoulder = nullptr;
    engine::Transform* _lUpper = nullptr;
    engine::Transform* _lLower = nullptr;
    engine::Transform* _lHand = nullptr;
    engine::Transform* _rShoulder = nullptr;
    engine::Transform* _rUpper = nullptr;
    engine::Transform* _rLower = nullptr;
    engine::Transform* _rHand = nullptr;
    engine::Transform* _lUpperLeg = nullptr;
    engine::Transform* _lLowerLeg = nullptr;
    engine::Transform* _lFoot = nullptr;
    engine::Transform* _rUpperLeg = nullptr;
    engine::Transform* _rLowerLeg = nullptr;
    engine::Transform* _rFoot = nullptr;

    glm::quat _lUpperLegRest{0, 0, 0, 0};
    glm::quat _lLowerLegRest{0, 0, 0, 0};
    glm::quat _lFootRest{0, 0, 0, 0};
    glm::quat _rUpperLegRest{0, 0, 0, 0};
    glm::quat _rLowerLegRest{0, 0, 0, 0};
    glm::quat _rFootRest{0, 0, 0, 0};
    glm::quat _lUpperRest{0, 0, 0, 0};
    glm::quat _lLowerRest{0, 0, 0, 0};
    glm::quat _lHandRest{0, 0, 0, 0};
    glm::quat _rUpperRest{0, 0, 0, 0};
    glm::quat _rLowerRest{0, 0, 0, 0};
    glm::quat _rHandRest{0, 0, 0, 0};

    float _lUpperLen = 0;
    float _lLowerLen = 0;
    float _rUpperLen = 0;
    float _rLowerLen = 0;
    glm::vec3 _lHandLocalFingertip{-1, 0, 0};
    glm::vec3 _lHandLocalBackOfHand{0, 1, 0};
    glm::vec3 _rHandLocalFingertip{1, 0, 0};
    glm::vec3 _rHandLocalBackOfHand{0, 1, 0};

    engine::Pose _headTarget{glm::vec3(0), glm::quat(0, 0, 0, 0)};
    engine::Pose _leftTarget = UntrackedHandPose();
    engine::Pose _rightTarget = UntrackedHandPose();

    bool _isNetworked = false;
    bool _renderInit = false;
    engine::Pose _headRender{glm::vec3(0), glm::quat(0, 0, 0, 0)};
    engine::Pose _leftRender{glm::vec3(0), glm::quat(0, 0, 0, 0)};
    engine::Pose _rightRender{glm::vec3(0), glm::quat(0, 0, 0, 0)};
    float _rootYRender = 0;
    float _speedRender = 0;

    float _eyeHeightFromRoot = DefaultEyeHeight;
    float _faceYawOffsetDeg = 0;
    BodyYaw _bodyYaw;

    glm::vec3 _headLocalOffset{0};
    bool _headLocalOffsetCaptured = false;
    bool _scaleCalibrated = false;
    glm::vec3 _baseScale{1};
    bool _baseScaleCaptured = false;

    FingerChain _lThumb, _lIndex, _lMiddle, _lRing, _lLittle;
    FingerChain _rThumb, _rIndex, _rMiddle, _rRing, _rLittle;
    AvatarHandState _leftHandStateTarget;
    AvatarHandState _rightHandStateTarget;
    AvatarHandState _leftHandStateNow;
    AvatarHandState _rightHandStateNow;
    float _lThumbCurl = 0;
    float _rThumbCurl = 0;

    std::string _gesture;
    double _gestureT0 = 0;
    float _gestureDur = 0;

    glm::vec3 _prevPos{0};
    bool _prevPosInit = false;
    /// The player rig above a local avatar, looked for once: its motion is the avatar's speed, its fall the legs'.
    engine::Ref<quamel::Locomotion> _locomotion;
    bool _locomotionResolved = false;
    glm::vec3 _prevRigPos{0};
    bool _prevRigInit = false;
    float _phase = 0;
    float _netRootY = std::numeric_limits<float>::quiet_NaN();
    float _netSpeed = std::numeric_limits<float>::quiet_NaN();
    std::int64_t _wristDiagFrame = -1000;
};

} // namespace quamel
