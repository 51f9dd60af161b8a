#pragma once

#include "Core/Lifetime.h"
#include "Home/Rig/GroundedFall.h"
#include "Scene/Component.h"
#include "Scene/PropertySource.h"

#include <glm/glm.hpp>

namespace engine {
class Transform;
} // namespace engine

namespace quamel {

/// The room without a headset, for development and unattended runs: keyboard and mouse walking with a sprint, a jump
/// under the same gravity as the headset rig, a first- or third-person view and a sit key beside seat markers. With
/// QUAMEL_PREVIEW_AUTOWALK set (and not "0") it walks forward and jumps every 3 s by itself, logging where it is.
/// The avatar's walk reads `WalkVelocity` and `IsGrounded` by name.
class DesktopPlayerController : public engine::Component, public engine::PropertySource {
public:
    float WalkSpeed = 3;
    /// While a Shift key is held.
    float SprintMultiplier = 1.7F;
    float JumpSpeed = 4.5F;
    float Gravity = 9.81F;
    /// Degrees per unit of raw mouse movement.
    float MouseSensitivity = 2.5F;
    float PitchClampDeg = 85;
    /// The view, a child of the rig; the main camera's when unset at start.
    engine::Ref<engine::Transform> Camera;
    bool IsThirdPerson = true;
    float ThirdPersonDistance = 2.6F;
    float ThirdPersonHeight = 1.8F;
    float ThirdPersonLookAtY = 1.2F;
    float GroundProbeDistance = 50;
    float FallbackGroundY = 0;

    static constexpr float FirstPersonEyeHeight = 1.65F;
    static constexpr float ThirdPersonStartPitch = 12;
    static constexpr float AutoJumpSeconds = 3;
    static constexpr float AutoLogSeconds = 0.5F;

    DesktopPlayerController();

    /// The walk asked for this frame, metres a second; zero when idle.
    glm::vec3 WalkVelocity() const { return _walkVelocity; }
    bool IsGrounded() const { return _fall.IsGrounded(); }
    float VerticalVelocity() const { return _fall.VerticalVelocity(); }
    bool CursorCaptured() const { return _captured; }
    bool AutoWalk() const { return _autoWalk; }

    /// Standing, not falling: for whoever has just put the rig somewhere.
    void ResetVerticalState() { _fall.Reset(); }

protected:
    void OnStart() override;
    void OnUpdate() override;

private:
    void Capture();
    void ToggleView();
    void Look();
    void JumpAndFall();
    void WalkStep();
    void Sweep(glm::vec3 delta);
    void SitNearby();
    void FrameThirdPerson();
    void LogAutoWalk();

    GroundedFall _fall;
    glm::vec3 _walkVelocity{0};
    bool _captured = false;
    float _pitch = 0;
    float _thirdPersonPitch = ThirdPersonStartPitch;
    bool _autoWalk = false;
    float _autoJumpTimer = 0;
    float _autoLogTimer = 0;
};

} // namespace quamel
