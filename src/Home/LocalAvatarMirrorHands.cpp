#include "Home/LocalAvatarMirror.h"

#include "Core/Context.h"
#include "Core/Time.h"
#include "Home/Rig/PlayerRig.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/XrDevice.h"

#include <cstdint>
#include <string>

namespace quamel {

namespace {

/// Shared by every component for the life of the engine; the search refills it after a scene change.
struct PointerPoseCache {
    engine::Ref<engine::Object> Left;
    engine::Ref<engine::Object> Right;
    /// Far enough back that the first search runs at once.
    std::int64_t LastSearchFrame = -10000;
};

PointerPoseCache& Cache()
{
    return engine::Context::Current().Slot<PointerPoseCache>();
}

/// The controller, when the running device reports it at all.
const engine::ControllerState* ActiveController(engine::XrHand hand)
{
    const engine::XrDevice* device = engine::XrDevice::Current();
    if (!device)
        return nullptr;
    const engine::ControllerState& controller = device->Controller(hand);
    return controller.Active ? &controller : nullptr;
}

} // namespace

engine::Pose LocalAvatarMirror::UntrackedHandPose()
{
    return quamel::UntrackedHandPose();
}

bool LocalAvatarMirror::IsUntracked(const engine::Pose& pose)
{
    return quamel::IsUntracked(pose);
}

engine::Pose LocalAvatarMirror::MirrorHandPose(const engine::Pose& hand, const engine::Pose& anchor)
{
    const glm::quat toAnchor = glm::inverse(anchor.Rotation);
    glm::vec3 localPosition = toAnchor * (hand.Position - anchor.Position);
    const glm::quat localRotation = toAnchor * hand.Rotation;
    localPosition.x = -localPosition.x;
    // Reflecting across the plane x = 0 turns (x, y, z, w) into (x, -y, -z, w), written here as its negation.
    const glm::quat reflected(-localRotation.w, -localRotation.x, localRotation.y, localRotation.z);
    return {anchor.Rotation * localPosition + anchor.Position, anchor.Rotation * reflected};
}

engine::Pose LocalAvatarMirror::MirrorHandPose(const engine::Pose& hand, const engine::Object* bodyRoot)
{
    if (!bodyRoot)
        return hand;
    return MirrorHandPose(hand, engine::Pose{bodyRoot->Transform.Position(), bodyRoot->Transform.Rotation()});
}

engine::Pose LocalAvatarMirror::GetXrPose(engine::XrHand hand, const engine::Object* rig)
{
    const engine::ControllerState* controller = ActiveController(hand);
    if (!controller || !controller->GripTracked)
        return UntrackedHandPose();
    const engine::Pose& device = controller->Grip;
    const glm::vec3 position = rig ? rig->Transform.TransformPoint(device.Position) : device.Position;
    const engine::Object* pointer = hand == engine::XrHand::Left ? LeftPointerPose() : RightPointerPose();
    if (pointer)
        return {position, pointer->Transform.Rotation()};
    return {position, rig ? rig->Transform.Rotation() * device.Rotation : device.Rotation};
}

AvatarHandState LocalAvatarMirror::ReadHandState(engine::XrHand hand)
{
    const engine::ControllerState* controller = ActiveController(hand);
    if (!controller)
        return AvatarHandState::Default();
    using engine::XrTouch;
    const bool thumb = controller->Touched(XrTouch::Thumbstick) || controller->Touched(XrTouch::Primary)
                       || controller->Touched(XrTouch::Secondary);
    return {controller->TriggerValue, controller->GripValue, thumb};
}

engine::Object* LocalAvatarMirror::LeftPointerPose()
{
    SearchPointerPoses();
    return Cache().Left.Get();
}

engine::Object* LocalAvatarMirror::RightPointerPose()
{
    SearchPointerPoses();
    return Cache().Right.Get();
}

// The walk visits every object of the scene, so it runs seldom while a pose is missing and never once both are found.
void LocalAvatarMirror::SearchPointerPoses()
{
    PointerPoseCache& cache = Cache();
    if (cache.Left && cache.Right)
        return;
    const std::int64_t frame = engine::Time::FrameCount();
    if (frame - cache.LastSearchFrame < PointerPoseSearchFrames)
        return;
    cache.LastSearchFrame = frame;
    engine::World& world = engine::World::Current();
    if (!cache.Right)
        cache.Right = PlayerRig::FindPointerPose(world, engine::XrHand::Right);
    if (!cache.Left)
        cache.Left = PlayerRig::FindPointerPose(world, engine::XrHand::Left);
}

} // namespace quamel
