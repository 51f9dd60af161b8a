#pragma once

#include "Vrm/ControlRig.h"
#include "Vrm/HumanBone.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>

namespace engine {
class Object;
class Transform;
class World;
namespace vrm {
class VrmInstance;
}
} // namespace engine

namespace avatar_testing {

/// How the small humanoid is built.
struct HumanoidShape {
    /// The avatar was made facing −z: its left side lies at +x.
    bool FacingBackwards = false;
    bool WithFingers = true;
    /// Which way the fingers point from the hand, for the left hand (the right one mirrors x).
    glm::vec3 LeftFingerDirection{-1, 0, 0};
};

/// A humanoid of about 1.5 m in a T-pose, facing +z with its left at −x: hips at 0.85 m, head bone at 1.40 m and 5 cm
/// ahead (so its eye height is 1.45 m), shoulders at 1.30 m, upper arms of 0.30 m and forearms of 0.25 m, hands with
/// three-bone fingers and thumbs, and legs down to the floor. Its real bones carry the odd rest rotations that
/// exporters leave in files; the control rig over them rests unrotated.
struct TestHumanoid {
    static constexpr float UpperArmLength = 0.30F;
    static constexpr float ForearmLength = 0.25F;
    static constexpr float ShoulderHeight = 1.30F;
    static constexpr float EyeHeight = 1.45F;
    /// The head bone lies this far ahead of the root.
    static constexpr float HeadForward = 0.05F;

    engine::Object* Root = nullptr;
    engine::vrm::PerHumanBone<engine::Transform*> Skeleton{};

    /// Builds the humanoid's skeleton under a new root object, under `parent` when given.
    static TestHumanoid Build(engine::World& world, engine::Transform* parent = nullptr, HumanoidShape shape = {});

    /// A control rig over the skeleton, to hand to a runtime or an animator.
    std::unique_ptr<engine::vrm::ControlRig> MakeRig() const;
    /// The avatar component on the root, with a runtime over a new control rig and an empty description.
    engine::vrm::VrmInstance& AddVrmInstance() const;
};

/// Within `tolerance` metres, with both points in the message.
void ExpectNear(glm::vec3 actual, glm::vec3 expected, float tolerance = 1e-3F);

/// The angle of a rotation in degrees, 0 to 180.
float AngleDegrees(glm::quat rotation);
/// The angle of a turn about the given unit axis, in degrees, −180 to 180; the turn is assumed to be about it.
float TurnAbout(glm::quat rotation, glm::vec3 axis);

} // namespace avatar_testing
