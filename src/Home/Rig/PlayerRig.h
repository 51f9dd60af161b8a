#pragma once

#include "Scene/World.h"

#include <glm/glm.hpp>

namespace quamel {

/// Builds the headset rig that both scenes stand the user in. The names are what other components search for:
///     PlayerRig / TrackingSpace / CenterEyeAnchor          the head: the main camera and the listener
///                               / LeftHandAnchor / LeftInteractors / ControllerPointerPose
///                               / RightHandAnchor / RightInteractors / ControllerPointerPose
/// TrackingSpace is the floor-level origin of the headset's poses; the hands carry small controller visuals on
/// the layer that mirrors leave out. `Locomotion` on the root walks, turns and teleports it.
struct PlayerRig {
    static constexpr float CameraNear = 0.05F;
    static constexpr float CameraFar = 200;

    static engine::Object& Build(engine::World& world, glm::vec3 position = glm::vec3(0), float yawDegrees = 0);
};

} // namespace quamel
