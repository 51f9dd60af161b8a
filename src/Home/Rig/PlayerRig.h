#pragma once

#include "Scene/World.h"
#include "Xr/XrTypes.h"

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

    static constexpr const char* PointerPoseName = "ControllerPointerPose";

    static engine::Object& Build(engine::World& world, glm::vec3 position = glm::vec3(0), float yawDegrees = 0);

    /// The hand's pointer: the first active "ControllerPointerPose" whose path from the root runs through
    /// "/RightInteractors/" or "/Right" (the left hand likewise), in any rig that keeps these names. It walks the
    /// whole scene, so callers keep what it finds and look again seldom.
    static engine::Object* FindPointerPose(engine::World& world, engine::XrHand hand);
};

} // namespace quamel
