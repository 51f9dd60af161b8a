#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

namespace engine {
class Transform;
} // namespace engine

namespace quamel {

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

    bool IsGrounded() const { return _isGrounded; }
    /// Metres a second, upwards.
    float VerticalVelocity() const { return _verticalVelocity; }

private:
    bool _isGrounded = true;
    float _verticalVelocity = 0;
};

} // namespace quamel
