/*
 * Copies one tracked pose from the current device onto the object at each input stage while the
 * component is enabled. `Apply` picks the pose and its tracked flag together, then carries the
 * pose from the tracking space into the world.
 */
#include "Xr/TrackedPoseDriver.h"

#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Xr/XrDevice.h"

namespace engine {

void TrackedPoseDriver::OnEnabled()
{
    Engine::Current().Stage(FrameStage::Input).Subscribe(&_subscription, [this] { Apply(); });
}

void TrackedPoseDriver::OnDisabled()
{
    Engine::Current().Stage(FrameStage::Input).UnsubscribeAll(&_subscription);
}

void TrackedPoseDriver::Apply()
{
    const XrDevice* device = XrDevice::Current();
    if (!device)
        return;
    const XrFrameInput& input = device->Input();
    Pose pose;
    bool tracked = false;
    switch (Tracked) {
    case Source::Head:
        pose = input.Head;
        tracked = input.HeadTracked;
        break;
    case Source::LeftGrip:
    case Source::RightGrip: {
        const auto& hand = input.Controllers[Tracked == Source::LeftGrip ? 0 : 1];
        pose = hand.Grip;
        // An inactive controller counts as untracked, whatever its pose flag says.
        tracked = hand.Active && hand.GripTracked;
        break;
    }
    case Source::LeftAim:
    case Source::RightAim: {
        const auto& hand = input.Controllers[Tracked == Source::LeftAim ? 0 : 1];
        pose = hand.Aim;
        tracked = hand.Active && hand.AimTracked;
        break;
    }
    }
    // Leaving before any write is what holds the object at its last tracked pose.
    if (!tracked)
        return;
    engine::Transform* space = Space ? Space : Transform().Parent();
    if (!space) {
        Transform().SetPositionAndRotation(pose.Position, pose.Rotation);
        return;
    }
    // The space's rotation goes on the left: the pose is turned within the space first, then with
    // it.
    Transform().SetPositionAndRotation(space->TransformPoint(pose.Position), space->Rotation() * pose.Rotation);
}

} // namespace engine
