#pragma once

#include "Core/Lifetime.h"
#include "Vrm/SpringPose.h"

#include <cstdint>
#include <vector>

namespace engine {
class Object;
class Transform;
} // namespace engine

namespace engine::vrm {

/// The state of every spring of an avatar and one fixed step of it. The nodes whose pose the springs read (the
/// chains' parents, the colliders' nodes, the centres and what lies above them) are tracked once a frame, parents
/// first, so that a step blends between the last frame's pose and this one's instead of walking the hierarchy.
/// Built by `SpringBones`; nothing here allocates once built.
struct SpringSimulation {
    struct TrackedNode {
        engine::Transform* Node = nullptr;
        /// Index of the tracked parent, -1 for a node whose world pose is read from the scene.
        int Parent = -1;
        SpringPose Before;
        SpringPose Now;
    };

    /// A joint that its tail swings. Tails live in the chain's space: the world, or its centre's.
    struct Joint {
        engine::Transform* Node = nullptr;
        glm::vec3 LocalPosition{0};
        glm::vec3 LocalScale{1};
        glm::quat RestRotation{1, 0, 0, 0};
        /// Where the tail rests in this joint's space, and its direction there.
        glm::vec3 TailLocal{0};
        glm::vec3 BoneAxis{0, 1, 0};
        float Stiffness = 1;
        float Drag = 0.5F;
        float GravityPower = 0;
        glm::vec3 GravityDirection{0, -1, 0};
        float HitRadius = 0;
        /// A joint whose tail sits on it has no direction to swing; it keeps its rest rotation.
        bool Fixed = false;

        glm::vec3 CurrentTail{0};
        glm::vec3 PreviousTail{0};
        glm::quat Rotation{1, 0, 0, 0};
        SpringPose World;
    };

    struct Chain {
        std::uint32_t FirstJoint = 0;
        std::uint32_t JointCount = 0;
        /// The tracked node above the first joint, or, when that node is a joint of an earlier chain, its index.
        int ParentNode = -1;
        int ParentJoint = -1;
        int Center = -1;
        std::uint32_t FirstCollider = 0;
        std::uint32_t ColliderCount = 0;
    };

    struct Collider {
        int Node = -1;
        bool Capsule = false;
        glm::vec3 Offset{0};
        glm::vec3 Tail{0};
        float Radius = 0;
    };

    /// A collider where it is at the current step.
    struct PlacedCollider {
        glm::vec3 Start{0};
        glm::vec3 End{0};
        float Radius = 0;
        bool Capsule = false;
    };

    std::vector<TrackedNode> Tracked;
    std::vector<Joint> Joints;
    std::vector<Chain> Chains;
    std::vector<Collider> Colliders;
    std::vector<PlacedCollider> Placed;
    /// Each chain's colliders, indices into `Colliders`.
    std::vector<std::uint32_t> ChainColliders;
    /// Every object the simulation touches, so that one destroyed under it stops it instead of being written to.
    std::vector<Ref<engine::Object>> Touched;
    /// The tracked index of the avatar root.
    int Root = -1;

    /// Reads the tracked nodes' poses for a new frame; the old ones become `Before`.
    void TrackFrame();
    /// Forgets how the tracked nodes moved this frame, and moves every world-space tail with the root.
    void CarryWithRoot();
    /// One step of `seconds`, with the tracked nodes at `blend` from their last pose to this frame's.
    void Step(float seconds, float blend);
    /// Every joint at rest under its parent's pose now, unmoving.
    void Rest();
    /// Turns the joints' nodes as the last step left them.
    void Write() const;
    bool AllAlive() const;

private:
    SpringPose TrackedPose(int index, float blend) const;
    SpringPose ParentPose(const Chain& chain, float blend) const;
    void PlaceColliders(float blend);
    void StepChain(const Chain& chain, float seconds, float blend);
    glm::vec3 Collide(const Chain& chain, glm::vec3 tail, glm::vec3 joint, float hitRadius) const;
};

} // namespace engine::vrm
