#pragma once

#include "Vrm/HumanBone.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {
class Object;
class Transform;
} // namespace engine

namespace engine::vrm {

/// The avatar's humanoid as a rig that every avatar shares: each control bone rests with the identity rotation
/// and the avatar root's axes, at its real bone's rest position, so turning a control bone about the world's axes
/// turns the real bone the same way, whatever rotation the file gave its rest pose. Drivers pose the control bones
/// (local or world setters, as they like); the VRM runtime stage writes the pose onto the skeleton that the meshes
/// follow. Control bones are objects of their own, under a child "ControlRig" of the avatar root, each parented to
/// the nearest humanoid bone above it that the avatar has; moving or scaling the root moves them with it.
class ControlRig {
public:
    /// `skeleton` holds the real bone of each humanoid bone, null where the avatar has none, every one under
    /// `root`, in its rest pose now.
    ControlRig(engine::Transform& root, const PerHumanBone<engine::Transform*>& skeleton);
    ~ControlRig();
    ControlRig(const ControlRig&) = delete;
    ControlRig& operator=(const ControlRig&) = delete;

    /// The control bone, or null where the avatar has none.
    engine::Transform* Bone(HumanBone bone) const;
    /// The real bone that the control bone drives, or null.
    engine::Transform* SkeletonBone(HumanBone bone) const;

    /// Every control bone back to its rest position and the identity rotation.
    void ResetPose();
    /// Turns the real bones to the control bones' pose, and moves the real hips with the control hips. Allocates
    /// nothing.
    void WriteToSkeleton();

private:
    struct Joint {
        engine::Transform* Control = nullptr;
        engine::Transform* Skeleton = nullptr;
        glm::vec3 RestLocalPosition{0};
        /// The real bone's rest rotation relative to the avatar root, and that of its parent bone in the skeleton.
        glm::quat RestRotation{1, 0, 0, 0};
        glm::quat ParentRestRotation{1, 0, 0, 0};
    };

    engine::Transform* _root;
    engine::Object* _rigObject = nullptr;
    PerHumanBone<Joint> _joints{};
};

} // namespace engine::vrm
