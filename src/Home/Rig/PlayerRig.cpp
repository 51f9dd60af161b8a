#include "Home/Rig/PlayerRig.h"

#include "Audio/AudioListener.h"
#include "Canvas/ControllerRayPointer.h"
#include "Home/Rig/CameraRules.h"
#include "Home/Rig/Locomotion.h"
#include "Home/Rig/SpawnFaceTarget.h"
#include "Render/Camera.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Worlds/AfterPostFXLayerEnforcer.h"
#include "Worlds/NoMirrorVisualSweeper.h"
#include "Xr/TrackedPoseDriver.h"
#include "Xr/XrTypes.h"

namespace quamel {

namespace {

constexpr glm::vec3 ControllerSize{0.045F, 0.035F, 0.11F};
constexpr glm::vec4 ControllerColour{0.13F, 0.14F, 0.16F, 1};

engine::Object& Child(engine::World& world, engine::Object& parent, const char* name)
{
    return world.Create(name, &parent.Transform);
}

/// A small dark block where the controller is held, seen by the user and never by a mirror.
engine::Object& ControllerVisual(engine::Object& hand)
{
    engine::Object& visual = engine::Primitives::Create(engine::PrimitiveType::Cube, "ControllerVisual");
    visual.Transform.SetParent(&hand.Transform, false);
    visual.Transform.SetLocalScale(ControllerSize);
    visual.GetComponent<engine::MeshRenderer>()->SetMaterial(engine::Primitives::LitMaterial(ControllerColour));
    visual.SetLayer(NoMirrorLayer);
    return visual;
}

engine::Object& Hand(engine::World& world, engine::Object& space, const char* anchor, const char* interactors,
                     engine::XrHand side)
{
    using Source = engine::TrackedPoseDriver::Source;
    const bool left = side == engine::XrHand::Left;
    engine::Object& hand = Child(world, space, anchor);
    hand.AddComponent<engine::TrackedPoseDriver>().Tracked = left ? Source::LeftGrip : Source::RightGrip;
    ControllerVisual(hand);
    engine::Object& group = Child(world, hand, interactors);
    engine::Object& pose = Child(world, group, "ControllerPointerPose");
    // Already on the mirrors' hidden layer, so that the sweeper passes on into the pose's children and leaves the
    // pointer's ray beneath it on the layer that the enforcer gives it.
    pose.SetLayer(NoMirrorLayer);
    auto& pointer = pose.AddComponent<engine::TrackedPoseDriver>();
    pointer.Tracked = left ? Source::LeftAim : Source::RightAim;
    pointer.Space = &space.Transform;
    pointer.Object().AddComponent<engine::ui::ControllerRayPointer>().Hand = side;
    return hand;
}

} // namespace

engine::Object& PlayerRig::Build(engine::World& world, glm::vec3 position, float yawDegrees)
{
    engine::Object& rig = world.Create("PlayerRig");
    rig.Transform.SetPositionAndRotation(position, engine::Rotation::Yaw(yawDegrees));
    engine::Object& space = Child(world, rig, "TrackingSpace");

    engine::Object& head = Child(world, space, "CenterEyeAnchor");
    head.Tag = engine::Camera::MainTag;
    head.AddComponent<engine::TrackedPoseDriver>();
    auto& camera = head.AddComponent<engine::Camera>();
    camera.NearClip = CameraNear;
    camera.FarClip = CameraFar;
    camera.PostProcessing = true;
    head.AddComponent<engine::AudioListener>();
    head.AddComponent<MainCameraExcludeLayer>();

    Hand(world, space, "LeftHandAnchor", "LeftInteractors", engine::XrHand::Left);
    Hand(world, space, "RightHandAnchor", "RightInteractors", engine::XrHand::Right);
    // The pointer rays are drawn after post-processing. The enforcer sits on an empty holder of its own: on the rig
    // itself its tree rule would pull the controller visuals out of the mirrors' hidden layer, against the sweeper.
    Child(world, rig, "PointerRays").AddComponent<AfterPostFXLayerEnforcer>().Layer = AfterPostFXLayer;
    rig.AddComponent<NoMirrorVisualSweeper>().Layer = NoMirrorLayer;
    rig.AddComponent<EnsureHmdMainCameraTag>();
    rig.AddComponent<SpawnFaceTarget>();
    rig.AddComponent<Locomotion>().Camera = &head.Transform;
    return rig;
}

} // namespace quamel
