/*
 * Drives the player rig once a frame from the thumbsticks. OnUpdate stops early while the world
 * loads, while no camera is known or while the menu is open, and gravity then rests too. Otherwise
 * it reads the sticks, drops what the switches forbid, clamps the head to the room, turns, and
 * walks or teleports. The fall comes last, so that the ground is probed where the head stands
 * after the horizontal move.
 */
#include "Home/Rig/Locomotion.h"

#include "Core/Log.h"
#include "Core/Time.h"
#include "Home/Menu/HomeMenu.h"
#include "Home/Rig/BodySweep.h"
#include "Home/Rig/RigTurn.h"
#include "Home/Rig/TeleportLocomotor.h"
#include "Home/Rig/UserComfortPrefs.h"
#include "Physics/Physics.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Xr/InputAction.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quamel {

namespace {

using engine::InputAction;

/// A stick counts as pushed past this radius, whatever the dead zone, when deciding what each stick does.
constexpr float PushedSquared = 0.15F * 0.15F;
constexpr float FlatEpsilon = 1e-5F;
/// The capsule's top and bottom: a ball's radius below the head, and half a metre above the feet, which steps over.
constexpr float KneeHeight = 0.5F;

// Gives zero when the head looks almost straight up or down, so that Walk then stands still
// instead of dividing by a tiny length.
glm::vec3 FlatForward(const engine::Transform& camera)
{
    const glm::vec3 flat = RigTurn::Flat(camera.Forward());
    const float length = glm::length(flat);
    return length > FlatEpsilon ? flat / length : glm::vec3(0);
}

} // namespace

Locomotion::Locomotion()
    : _leftStick(std::make_unique<InputAction>("LeftStick", InputAction::Type::Vector2,
                                               std::vector<std::string>{"/user/hand/left/input/thumbstick"}))
    , _rightStick(std::make_unique<InputAction>("RightStick", InputAction::Type::Vector2,
                                                std::vector<std::string>{"/user/hand/right/input/thumbstick"}))
    , _jump(std::make_unique<InputAction>("Jump", InputAction::Type::Button,
                                          std::vector<std::string>{"/user/hand/right/input/a/click"}))
    , _lastLoggedGroundY(std::numeric_limits<float>::quiet_NaN())
{
}

// Defined here because the header only forward-declares the types held by unique_ptr, which must
// be complete where they are deleted.
Locomotion::~Locomotion() = default;

void Locomotion::OnEnabled()
{
    _leftStick->Enable();
    _rightStick->Enable();
    _jump->Enable();
    if (engine::Object* vignette = Vignette.Get(); vignette && !VignetteEnabled)
        vignette->SetActive(false);
}

void Locomotion::OnDisabled()
{
    _leftStick->Disable();
    _rightStick->Disable();
    _jump->Disable();
    // OnUpdate no longer runs to refresh or end the aim, so an arc in view has to be hidden here.
    if (_teleport)
        _teleport->ForceHide();
}

void Locomotion::OnUpdate()
{
    if (WaitingForWorld())
        return;
    if (!Camera)
        if (engine::Camera* main = engine::Camera::Main())
            Camera = &main->Transform();
    const engine::Transform* camera = Camera.Get();
    if (!camera || HomeMenu::IsOpen())
        return;

    StickRoles sticks = ReadSticks();
    // A zero forward stops the walk and the teleport push alike. The jump is not a stick role, so
    // JumpAndFall checks MovementLocked for itself.
    if (MovementLocked || ScrollModeSuppressWalk)
        sticks.Forward = 0;
    if (ScrollModeSuppressTurn)
        sticks.Turn = 0;

    if (ClampToRoomHalfXZ > 0)
        ClampToRoom(*camera);
    if (UserComfortPrefs::IsSnapTurn())
        SnapTurn(*camera, sticks.Turn);
    else
        SmoothTurn(*camera, sticks.Turn);
    if (UserComfortPrefs::IsTeleport()) {
        TeleportHandOff(*camera, sticks.Forward, sticks.Aim);
    } else {
        // An arc held when the comfort choice changed would otherwise stay frozen in view.
        if (_teleport && _teleport->Engaged())
            _teleport->ForceHide();
        Walk(*camera, 0, sticks.Forward);
    }
    JumpAndFall();
}

bool Locomotion::WaitingForWorld()
{
    if (!LoadingMode)
        return false;
    // Unscaled time lets the limit run out even while game time is stopped.
    _loadingTimer += engine::Time::UnscaledDeltaTime();
    if (_loadingTimer <= LoadingTimeoutSeconds)
        return true;
    engine::Log::Warning("[Locomotion] LoadingMode timed out after 60s; auto-unlocking.");
    LoadingMode = false;
    return false;
}

Locomotion::StickRoles Locomotion::ReadSticks() const
{
    const glm::vec2 left = _leftStick->ReadVector2();
    const glm::vec2 right = _rightStick->ReadVector2();
    const bool leftPushed = glm::dot(left, left) > PushedSquared;
    const bool rightPushed = glm::dot(right, right) > PushedSquared;
    // A stick's x always turns: there is no sideways walking, which sickens more people than it helps.
    const auto oneStick = [](glm::vec2 stick, Hand hand) {
        return std::abs(stick.y) > std::abs(stick.x) ? StickRoles{stick.y, 0, hand} : StickRoles{0, stick.x, hand};
    };
    if (leftPushed && rightPushed)
        return {left.y, right.x, Hand::Left};
    if (leftPushed)
        return oneStick(left, Hand::Left);
    if (rightPushed)
        return oneStick(right, Hand::Right);
    return {};
}

// Moves the rig by the head's overshoot, because the head itself follows the headset. With a half
// side of 2, a head at x = 2.3 shifts the rig by -0.3.
void Locomotion::ClampToRoom(const engine::Transform& camera)
{
    const float h = ClampToRoomHalfXZ;
    const glm::vec3 head = camera.Position();
    const glm::vec3 shift{std::clamp(head.x, -h, h) - head.x, 0, std::clamp(head.z, -h, h) - head.z};
    if (shift.x != 0 || shift.z != 0)
        Transform().SetPosition(Transform().Position() + shift);
}

// One push gives one turn. The latch set at 0.7 opens only below 0.3, so a stick wavering around
// 0.7 does not turn again and again.
void Locomotion::SnapTurn(const engine::Transform& camera, float turn)
{
    const float amount = std::abs(turn);
    if (_snapLatched) {
        if (amount < SnapRelease)
            _snapLatched = false;
        return;
    }
    if (amount < SnapEngage)
        return;
    RigTurn::AboutHead(Transform(), camera.Position(), turn >= 0 ? SnapDegrees : -SnapDegrees);
    _snapLatched = true;
}

// The turn is proportional to the stick: at 90 degrees a second, half a push over a 0.02 s frame
// turns 0.9 degrees.
void Locomotion::SmoothTurn(const engine::Transform& camera, float turn)
{
    if (std::abs(turn) < StickDeadzone)
        return;
    RigTurn::AboutHead(Transform(), camera.Position(), SmoothTurnDegPerSec * turn * engine::Time::DeltaTime());
}

void Locomotion::Walk(const engine::Transform& camera, float strafe, float forward)
{
    if (strafe * strafe + forward * forward < StickDeadzone * StickDeadzone)
        return;
    const glm::vec3 ahead = FlatForward(camera);
    // The operand order matters: up cross +z gives +x, which is the right-hand side when facing +z
    // here.
    const glm::vec3 right = glm::cross(glm::vec3(0, 1, 0), ahead);
    Sweep(camera, (ahead * forward + right * strafe) * WalkSpeed * engine::Time::DeltaTime());
}

// The capsule stands under the head, not at the rig's origin, since the user may have stepped away
// from it within the tracking space. What BodySweep::Move returns is applied to the rig, which
// carries the head along.
void Locomotion::Sweep(const engine::Transform& camera, glm::vec3 delta)
{
    const glm::vec3 head = camera.Position();
    const glm::vec3 top{head.x, head.y - BodySweep::Radius, head.z};
    const glm::vec3 bottom{head.x, Transform().Position().y + KneeHeight, head.z};
    Transform().SetPosition(Transform().Position() + BodySweep::Move(top, bottom, delta, false));
}

} // namespace quamel
