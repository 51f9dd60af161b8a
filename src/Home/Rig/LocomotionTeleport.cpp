/*
 * Runs the teleport half of the locomotion: it picks the controller pose to aim from, passes the
 * stick's push to the teleport locomotor, and moves the rig when that reports a destination. The
 * pointer poses are looked up by name and path and then kept.
 */
#include "Core/Time.h"
#include "Home/Rig/Locomotion.h"
#include "Home/Rig/TeleportLocomotor.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <array>
#include <string_view>

namespace quamel {

namespace {

constexpr std::string_view PointerPoseName = "ControllerPointerPose";

/// The first active pointer pose whose path runs through one of the hand's groups.
engine::Transform* FindPointerPose(engine::World& world, std::array<std::string_view, 2> markers)
{
    // The first object matching either marker wins, so the longer marker has no precedence over
    // the shorter one across objects.
    for (engine::Object* object : world.ActiveObjects()) {
        if (object->Name != PointerPoseName)
            continue;
        const std::string path = object->Path();
        for (std::string_view marker : markers)
            if (path.find(marker) != std::string::npos)
                return &object->Transform;
    }
    return nullptr;
}

} // namespace

// The walk over all active objects is spaced out while a pose is missing. The start value of
// -10000 lets the first call search at once.
void Locomotion::FindPointerPoses()
{
    if (_leftPointerPose && _rightPointerPose)
        return;
    const std::int64_t frame = engine::Time::FrameCount();
    if (frame - _lastPointerSearchFrame < PointerSearchInterval)
        return;
    _lastPointerSearchFrame = frame;
    engine::World& world = Object().World();
    if (!_rightPointerPose)
        _rightPointerPose = FindPointerPose(world, {"/RightInteractors/", "/Right"});
    if (!_leftPointerPose)
        _leftPointerPose = FindPointerPose(world, {"/LeftInteractors/", "/Left"});
}

void Locomotion::TeleportHandOff(const engine::Transform& camera, float forward, Hand hand)
{
    if (!_teleport)
        _teleport = std::make_unique<TeleportLocomotor>(Transform());
    FindPointerPoses();
    engine::Transform* preferred = (hand == Hand::Right ? _rightPointerPose : _leftPointerPose).Get();
    engine::Transform* other = (hand == Hand::Right ? _leftPointerPose : _rightPointerPose).Get();
    // If the pushing hand has no pose, the other hand's is used, and it may be null as well.
    _teleport->SetControllerPose(preferred ? preferred : other);

    if (MovementLocked || ScrollModeSuppressWalk || LoadingMode) {
        _teleport->ForceHide();
        return;
    }
    glm::vec3 destination;
    if (!_teleport->UpdateTeleport(forward, destination))
        return;
    // The head, not the rig's origin, lands over the target.
    const glm::vec3 rig = Transform().Position();
    const glm::vec3 head = camera.Position();
    // With the rig at x = 1, the head at 1.3 and the target at 5, the rig goes to 4.7 and the head
    // to 5.
    Transform().SetPosition({destination.x - (head.x - rig.x), destination.y, destination.z - (head.z - rig.z)});
    // Speed from a fall before the teleport must not carry over to the new place.
    _fall.Reset();
}

} // namespace quamel
