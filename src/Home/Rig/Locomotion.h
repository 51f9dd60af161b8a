#pragma once

#include "Core/Lifetime.h"
#include "Home/Rig/GroundedFall.h"
#include "Scene/Component.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>

namespace engine {
class Collider;
class InputAction;
class Transform;
} // namespace engine

namespace quamel {

class TeleportLocomotor;

/// On the root of the player rig in both scenes: turns, walks or teleports the rig from the controllers'
/// thumbsticks and keeps it on the ground under gravity with a jump. It moves the rig, never the camera, so that
/// turns pivot about the head, walking follows where the head looks and a teleport puts the head over its target.
///
/// Other components restrain it through the switches below, which they set when their restraint begins and clear
/// when it ends; nested restraints are not counted, the last writer wins.
class Locomotion : public engine::Component {
public:
    /// Metres a second.
    float WalkSpeed = 3.2F;
    /// Degrees a second at full stick.
    float SmoothTurnDegPerSec = 90;
    /// Stick units, 0 to 1.
    float StickDeadzone = 0.15F;
    /// Metres a second, upwards.
    float JumpSpeed = 4.5F;
    /// Metres a second squared.
    float Gravity = 9.81F;
    /// Half the side of a square room about the world origin that the head may not leave; 0 or less for none.
    float ClampToRoomHalfXZ = 0;
    float GroundProbeDistance = 50;
    /// The ground's height where the probes find nothing.
    float FallbackGroundY = 0;
    /// The head; the main camera's transform, taken each frame until one is found, when unset.
    engine::Ref<engine::Transform> Camera;
    /// The comfort vignette's object, switched off while `VignetteEnabled` is false.
    engine::Ref<engine::Object> Vignette;
    bool VignetteEnabled = false;

    /// No walking, jumping or teleporting; turning stays.
    bool MovementLocked = false;
    /// No walking and no teleporting.
    bool ScrollModeSuppressWalk = false;
    /// No turning.
    bool ScrollModeSuppressTurn = false;
    /// Nothing at all, for at most 60 s of real time.
    bool LoadingMode = false;

    static constexpr float SnapDegrees = 30;
    static constexpr float SnapEngage = 0.7F;
    static constexpr float SnapRelease = 0.3F;
    /// Metres above the rig's origin of the second ground probe, which finds a step up that the first passes.
    static constexpr float StepProbeOriginHeight = 0.35F;
    static constexpr float LoadingTimeoutSeconds = 60;
    /// The walking body: a capsule of this radius from just below the head down to above the feet.
    static constexpr float BodyRadius = 0.25F;
    /// Frames between searches for a controller's pointer pose while one is missing.
    static constexpr int PointerSearchInterval = 601;

    Locomotion();
    ~Locomotion() override;

    bool IsGrounded() const { return _fall.IsGrounded(); }
    /// Metres a second, upwards.
    float VerticalVelocity() const { return _fall.VerticalVelocity(); }
    /// The teleport's aim and visuals; none before the first teleport frame.
    TeleportLocomotor* Teleport() const { return _teleport.get(); }

    /// The ground's height below a point of the rig, from the probes (`FallbackGroundY` where they find nothing).
    float GroundHeight();

protected:
    void OnEnabled() override;
    void OnDisabled() override;
    void OnUpdate() override;

private:
    enum class Hand { Left, Right };
    struct StickRoles {
        float Forward = 0;
        float Turn = 0;
        Hand Aim = Hand::Left;
    };
    struct GroundChoice {
        float Height = 0;
        const engine::Collider* Collider = nullptr;
        bool FirstProbeStood = true;
        int FirstHits = 0;
    };

    bool WaitingForWorld();
    StickRoles ReadSticks() const;
    void ClampToRoom(const engine::Transform& camera);
    void SnapTurn(const engine::Transform& camera, float turn);
    void SmoothTurn(const engine::Transform& camera, float turn);
    void Walk(const engine::Transform& camera, float strafe, float forward);
    void Sweep(const engine::Transform& camera, glm::vec3 delta);
    GroundChoice ProbeGround();
    int ProbeFrom(glm::vec3 origin, float& bestHeight, const engine::Collider*& best) const;
    void LogGround(const GroundChoice& choice);
    void JumpAndFall();
    void TeleportHandOff(const engine::Transform& camera, float forward, Hand hand);
    void FindPointerPoses();

    std::unique_ptr<engine::InputAction> _leftStick;
    std::unique_ptr<engine::InputAction> _rightStick;
    std::unique_ptr<engine::InputAction> _jump;
    GroundedFall _fall;
    bool _snapLatched = false;
    std::unique_ptr<TeleportLocomotor> _teleport;
    engine::Ref<engine::Transform> _leftPointerPose;
    engine::Ref<engine::Transform> _rightPointerPose;
    std::int64_t _lastPointerSearchFrame = -10000;
    float _loadingTimer = 0;
    float _lastLoggedGroundY;
    engine::Ref<engine::Collider> _lastLoggedGroundCollider;
};

} // namespace quamel
