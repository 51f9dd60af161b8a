#pragma once

#include "Core/Lifetime.h"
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
        /// The nearest humanoid bone above that the avatar has; -1 for none.
        int Parent = -1;
        glm::vec3 RestLocalPosition{0};
        /// Rotations relative to the avatar root, at rest: the real bone's, and its transform parent's.
        glm::quat RestRotation{1, 0, 0, 0};
        glm::quat ParentRestRotation{1, 0, 0, 0};
    };

    void AddJoint(HumanBone bone, engine::Transform& skeleton);

    engine::Transform* _root;
    Ref<engine::Object> _rigObject;
    PerHumanBone<Joint> _joints{};
    /// The control bones' rotations relative to the root in the pose being written, reused every frame.
    PerHumanBone<glm::quat> _posed{};
};

} // namespace engine::vrm
