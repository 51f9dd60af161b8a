/*
 * Moves and turns the player's rig from mouse and keyboard, and places its camera in first or
 * third person. Each frame runs in a fixed order: cursor capture, view switch, looking, vertical
 * motion, walking, sitting and camera framing, so that later steps see the heading and position
 * left by earlier ones. Falling changes only the height, while walking applies flattened moves,
 * and the fall state carries over between frames. An environment variable can replace the walking
 * keys with a constant forward walk and add timed jumps.
 */
#include "Home/Desktop/DesktopPlayerController.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Home/Rig/BodySweep.h"
#include "Home/Rig/RigTurn.h"
#include "InRoom/Seats/SitMarker.h"
#include "Physics/Physics.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/DesktopInput.h"

#include <algorithm>
#include <cmath>

namespace quamel {

namespace {

using Input = engine::DesktopInput;
using Key = engine::DesktopInput::Key;

constexpr const char* AutoWalkVariable = "QUAMEL_PREVIEW_AUTOWALK";
constexpr float FlatEpsilon = 1e-5F;
constexpr float ShortestStep = 1e-4F;
constexpr float ShortestFrame = 1e-4F;
constexpr float ProbeLift = 0.1F;
constexpr float ThirdPersonPitchMin = -45;
constexpr float ThirdPersonPitchMax = 75;

// Gives a zero vector when almost nothing is left after flattening, which avoids a division by
// zero; WalkStep then sees no direction from it.
glm::vec3 FlatUnit(glm::vec3 v)
{
    const glm::vec3 flat = RigTurn::Flat(v);
    const float length = glm::length(flat);
    return length > FlatEpsilon ? flat / length : glm::vec3(0);
}

// Holding both keys cancels out to 0.
float Axis(Key plus, Key minus)
{
    return (Input::Held(plus) ? 1.0F : 0.0F) - (Input::Held(minus) ? 1.0F : 0.0F);
}

float HorizontalDistance(glm::vec3 a, glm::vec3 b)
{
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

} // namespace

DesktopPlayerController::DesktopPlayerController()
{
    ExposeProperty<glm::vec3>("WalkVelocity", [this] { return _walkVelocity; });
    ExposeProperty<bool>("IsGrounded", [this] { return _fall.IsGrounded(); });
    ExposeProperty<float>("VerticalVelocity", [this] { return _fall.VerticalVelocity(); });
}

void DesktopPlayerController::OnStart()
{
    // A camera that was assigned beforehand is kept. If there is no main camera either, the
    // reference stays empty and the camera steps return early.
    if (!Camera)
        if (engine::Camera* main = engine::Camera::Main())
            Camera = &main->Transform();
    const std::string autoWalk = engine::Env::Value(AutoWalkVariable);
    // Any value except empty and "0" switches the mode on, even "false".
    if (!autoWalk.empty() && autoWalk != "0") {
        _autoWalk = true;
        engine::Log::Info("[DesktopPlayerController] QUAMEL_PREVIEW_AUTOWALK=1 \u2014 driving forward + periodic jump "
                          "for headless verification.");
    }
}

void DesktopPlayerController::OnUpdate()
{
    Capture();
    if (Input::Pressed(Key::V))
        ToggleView();
    Look();
    JumpAndFall();
    WalkStep();
    if (Input::Pressed(Key::E))
        SitNearby();
    // Framing comes after walking and sitting because it aims at the rig's position, which both
    // can change.
    if (IsThirdPerson)
        FrameThirdPerson();
    if (_autoWalk)
        LogAutoWalk();
}

// Only mouse look depends on the capture; walking, jumping and sitting work without it. The
// else-if allows one change per frame.
void DesktopPlayerController::Capture()
{
    if (!_captured && Input::Pressed(engine::DesktopInput::MouseButton::Left)) {
        Input::SetCursorLocked(true);
        _captured = true;
    } else if (_captured && Input::Pressed(Key::Escape)) {
        Input::SetCursorLocked(false);
        _captured = false;
    }
}

void DesktopPlayerController::ToggleView()
{
    IsThirdPerson = !IsThirdPerson;
    // Both pitches start afresh on each switch, so an angle from an earlier use of either view
    // does not return.
    _pitch = 0;
    _thirdPersonPitch = ThirdPersonStartPitch;
    engine::Transform* camera = Camera.Get();
    if (!camera)
        return;
    // The quaternion's first argument is w, so this is the identity rotation. In third person, the
    // position set next is replaced by FrameThirdPerson later in the same frame.
    camera->SetLocalRotation(glm::quat(1, 0, 0, 0));
    camera->SetLocalPosition(IsThirdPerson ? glm::vec3(0, ThirdPersonHeight, -ThirdPersonDistance)
                                           : glm::vec3(0, FirstPersonEyeHeight, 0));
}

void DesktopPlayerController::Look()
{
    engine::Transform* camera = Camera.Get();
    if (!_captured || !camera)
        return;
    const glm::vec2 raw = Input::MouseAxes();
    // Horizontal mouse movement turns the whole rig, not just the camera, so walking follows the
    // new heading in the same frame.
    Transform().SetRotation(engine::Rotation::Yaw(raw.x * MouseSensitivity) * Transform().Rotation());
    if (IsThirdPerson) {
        // Only the angle is stored here; FrameThirdPerson turns it into a camera position.
        _thirdPersonPitch =
            std::clamp(_thirdPersonPitch - raw.y * MouseSensitivity, ThirdPersonPitchMin, ThirdPersonPitchMax);
        return;
    }
    _pitch = std::clamp(_pitch - raw.y * MouseSensitivity, -PitchClampDeg, PitchClampDeg);
    // The camera's own yaw is read back and kept, while its roll is forced to 0.
    const float localYaw = engine::Rotation::ToEuler(camera->LocalRotation()).y;
    camera->SetLocalRotation(engine::Rotation::Euler({_pitch, localYaw, 0}));
}

void DesktopPlayerController::JumpAndFall()
{
    const glm::vec3 rig = Transform().Position();
    engine::RaycastHit hit;
    // The ray starts slightly above the rig so that a floor exactly at its height is still hit.
    // Triggers are ignored, so they cannot serve as ground, and a miss uses the fallback height.
    const float ground = engine::Physics::Raycast({rig.x, rig.y + ProbeLift, rig.z}, {0, -1, 0}, GroundProbeDistance,
                                                  engine::Physics::AllLayers, hit, engine::QueryTriggers::Ignore)
                             ? hit.Point.y
                             : FallbackGroundY;
    bool jump = Input::Pressed(Key::Space);
    if (_autoWalk) {
        _autoJumpTimer += engine::Time::DeltaTime();
        if (_autoJumpTimer >= AutoJumpSeconds) {
            _autoJumpTimer = 0;
            jump = true;
        }
    }
    const float y = _fall.Step(rig.y, ground, jump, JumpSpeed, Gravity, engine::Time::DeltaTime());
    if (y != rig.y)
        Transform().SetPosition({rig.x, y, rig.z});
}

void DesktopPlayerController::WalkStep()
{
    const float forward = _autoWalk ? 1.0F : Axis(Key::W, Key::S);
    const float strafe = _autoWalk ? 0.0F : Axis(Key::D, Key::A);
    // Cleared before the early returns, so the exposed velocity is zero whenever no step is taken.
    _walkVelocity = glm::vec3(0);
    if (forward == 0 && strafe == 0)
        return;
    const float speed =
        WalkSpeed * (Input::Held(Key::LeftShift) || Input::Held(Key::RightShift) ? SprintMultiplier : 1.0F);
    const engine::Transform& basis = Camera ? *Camera.Get() : Transform();
    // Forward and right together give a length of about 1.41, which is divided out below before
    // the speed is applied.
    const glm::vec3 wanted = FlatUnit(basis.Forward()) * forward + FlatUnit(basis.Right()) * strafe;
    const float length = glm::length(wanted);
    if (length <= FlatEpsilon)
        return;
    // Diagonal walking is no faster than straight.
    const float dt = engine::Time::DeltaTime();
    const glm::vec3 delta = wanted / length * speed * dt;
    Sweep(delta);
    // This is the requested speed: the result of the sweep is not taken into account, so it stays
    // non-zero against a wall. The lower bound avoids dividing by a zero frame time.
    _walkVelocity = delta / std::max(dt, ShortestFrame);
}

void DesktopPlayerController::Sweep(glm::vec3 delta)
{
    const float distance = glm::length(delta);
    const glm::vec3 flat = RigTurn::Flat(delta);
    const float flatLength = glm::length(flat);
    // The first test also catches a zero step; the second rejects a nearly vertical one, whose
    // flattened length would be too small to divide by.
    if (distance < ShortestStep || flatLength < ShortestStep * distance)
        return;
    const glm::vec3 rig = Transform().Position();
    // Both points are inset by the body's radius, from eye height at the top and from the rig's
    // position at the bottom, where the skin width adds further clearance from the floor.
    const glm::vec3 top{rig.x, rig.y + FirstPersonEyeHeight - BodySweep::Radius, rig.z};
    const glm::vec3 bottom{rig.x, rig.y + BodySweep::Radius + BodySweep::SkinWidth, rig.z};
    const glm::vec3 move = BodySweep::Move(top, bottom, flat / flatLength * distance, true);
    // The result is flattened again so that the sweep does not change the height, which
    // JumpAndFall controls.
    Transform().SetPosition(rig + RigTurn::Flat(move));
}

void DesktopPlayerController::SitNearby()
{
    const glm::vec3 rig = Transform().Position();
    SitMarker* nearest = nullptr;
    float nearestDistance = 0;
    for (SitMarker* marker : Object().World().FindAll<SitMarker>()) {
        const float distance = HorizontalDistance(marker->Transform().Position(), rig);
        // Each marker applies its own radius, measured without height. One 0.5 away with a radius
        // of 0.3 is skipped in favour of one 0.8 away with a radius of 1. On equal distances the
        // first found wins.
        if (distance <= marker->InteractRadius && (!nearest || distance < nearestDistance)) {
            nearest = marker;
            nearestDistance = distance;
        }
    }
    if (!nearest)
        return;
    const glm::vec3 seat = nearest->Transform().Position();
    // Only the seat's horizontal position is taken; the rig keeps its height.
    Transform().SetPositionAndRotation({seat.x, rig.y, seat.z}, engine::Rotation::Yaw(nearest->SeatYaw));
    _fall.Reset();
    engine::Log::Info("[DesktopPlayerController] sat at '{}' yaw={}\u00b0", nearest->MarkerId,
                      engine::FixedPoint(nearest->SeatYaw, 0));
}

void DesktopPlayerController::FrameThirdPerson()
{
    engine::Transform* camera = Camera.Get();
    if (!camera)
        return;
    // The camera moves on an arc of constant radius: at 30 degrees it rises by half the distance
    // and sits about 0.87 of it behind the rig.
    const float pitch = glm::radians(_thirdPersonPitch);
    camera->SetLocalPosition(
        {0, ThirdPersonHeight + ThirdPersonDistance * std::sin(pitch), -ThirdPersonDistance * std::cos(pitch)});
    // The position has to be set before this, because the viewing direction is computed from where
    // the camera now stands.
    const glm::vec3 lookAt = Transform().Position() + glm::vec3(0, ThirdPersonLookAtY, 0);
    camera->SetRotation(engine::Rotation::LookRotation(lookAt - camera->Position(), {0, 1, 0}));
}

void DesktopPlayerController::LogAutoWalk()
{
    _autoLogTimer += engine::Time::DeltaTime();
    if (_autoLogTimer < AutoLogSeconds)
        return;
    // The timer restarts at zero and drops any overshoot, so entries are at least AutoLogSeconds
    // apart, not exactly.
    _autoLogTimer = 0;
    const glm::vec3 rig = Transform().Position();
    using engine::FixedPoint;
    engine::Log::Info("[DesktopPlayerController] pos=({},{},{}) grounded={} vy={}", FixedPoint(rig.x, 2),
                      FixedPoint(rig.y, 2), FixedPoint(rig.z, 2), engine::TrueFalse(_fall.IsGrounded()),
                      FixedPoint(_fall.VerticalVelocity(), 2));
}

} // namespace quamel
