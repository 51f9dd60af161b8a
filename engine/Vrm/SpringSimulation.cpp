/*
 * Swings chains of joints by moving one tail point per joint: the tail goes on from its last two
 * places, is pulled by stiffness and gravity, is put back at bone length and pushed out of
 * colliders, and then sets the joint's rotation. TrackFrame has to run before the steps of a
 * frame, because they blend between the poses it stores. CarryWithRoot, where a jump calls for it,
 * belongs between the two, since it reads the old poses and then drops them. Results stay in
 * Joints until Write hands the rotations to the scene nodes.
 */
#include "Vrm/SpringSimulation.h"

#include "Scene/Object.h"
#include "Scene/Transform.h"

#include <algorithm>

namespace engine::vrm {

namespace {

SpringPose SceneWorld(const engine::Transform& node)
{
    return {node.Position(), node.Rotation(), node.LossyScale()};
}

/// The tail put back at its bone's length from the joint; a tail that lands on the joint goes along `fallback`.
glm::vec3 AtLength(glm::vec3 joint, glm::vec3 tail, float length, glm::vec3 fallback)
{
    const glm::vec3 away = tail - joint;
    const float distance = glm::length(away);
    // The negated comparison also catches NaN. `fallback` must be of unit length for the result to
    // lie at `length`.
    if (!(distance > 1e-9F) || !std::isfinite(distance))
        return joint + fallback * length;
    return joint + away * (length / distance);
}

glm::vec3 ClosestOnSegment(glm::vec3 start, glm::vec3 end, glm::vec3 point)
{
    const glm::vec3 along = end - start;
    const float squared = glm::dot(along, along);
    if (squared < 1e-12F)
        return start;
    // Clamping keeps the point between the ends: from x 0 to x 2, a point at x 3 gives 6 / 4 =
    // 1.5, so t is 1 and the end is returned.
    const float t = std::clamp(glm::dot(point - start, along) / squared, 0.0F, 1.0F);
    return start + along * t;
}

} // namespace

void SpringSimulation::TrackFrame()
{
    for (TrackedNode& tracked : Tracked) {
        tracked.Before = tracked.Now;
        // A child chains onto its parent's `Now` from this same pass; stored ahead of its parent,
        // it would build on last frame's pose.
        tracked.Now = tracked.Parent < 0
                          ? SceneWorld(*tracked.Node)
                          : Tracked[static_cast<std::size_t>(tracked.Parent)].Now.Child(tracked.Node->LocalPosition(),
                                                                                        tracked.Node->LocalRotation(),
                                                                                        tracked.Node->LocalScale());
    }
}

void SpringSimulation::CarryWithRoot()
{
    if (Root >= 0) {
        const TrackedNode& root = Tracked[static_cast<std::size_t>(Root)];
        for (const Chain& chain : Chains) {
            // A chain that lives in its centre's space moves with it already.
            if (chain.Center >= 0)
                continue;
            for (std::uint32_t j = chain.FirstJoint; j < chain.FirstJoint + chain.JointCount; ++j) {
                Joint& joint = Joints[j];
                // Taking both tails through the root's old and new pose keeps their speed relative
                // to it: if the root goes from x 0 to x 10, tails at 1 and 0.9 become 11 and 10.9,
                // still 0.1 apart.
                joint.CurrentTail = root.Now.Apply(root.Before.Unapply(joint.CurrentTail));
                joint.PreviousTail = root.Now.Apply(root.Before.Unapply(joint.PreviousTail));
            }
        }
    }
    // Comes after the loop above, which needs the root's old pose. From here every blend gives
    // `Now`, so no step sweeps a parent or collider across the jump.
    for (TrackedNode& tracked : Tracked)
        tracked.Before = tracked.Now;
}

SpringPose SpringSimulation::TrackedPose(int index, float blend) const
{
    const TrackedNode& tracked = Tracked[static_cast<std::size_t>(index)];
    return SpringPose::Blend(tracked.Before, tracked.Now, blend);
}

SpringPose SpringSimulation::ParentPose(const Chain& chain, float blend) const
{
    // This is the pose StepChain or Rest last gave that joint, so the chain holding it must come
    // earlier in Chains.
    if (chain.ParentJoint >= 0)
        return Joints[static_cast<std::size_t>(chain.ParentJoint)].World;
    return TrackedPose(chain.ParentNode, blend);
}

void SpringSimulation::PlaceColliders(float blend)
{
    for (std::size_t c = 0; c < Colliders.size(); ++c) {
        const Collider& collider = Colliders[c];
        const SpringPose pose = TrackedPose(collider.Node, blend);
        // Placed is indexed, not grown, so it needs an entry for each collider. A radius of 0.1
        // under scale (1, 2, 1) becomes 0.2.
        Placed[c] = {pose.Apply(collider.Offset), pose.Apply(collider.Tail), collider.Radius * pose.LargestScale(),
                     collider.Capsule};
    }
}

void SpringSimulation::Step(float seconds, float blend)
{
    // StepChain reads Placed, so the colliders have to be moved to this blend first.
    PlaceColliders(blend);
    for (const Chain& chain : Chains)
        StepChain(chain, seconds, blend);
}

void SpringSimulation::StepChain(const Chain& chain, float seconds, float blend)
{
    SpringPose parent = ParentPose(chain, blend);
    // Most chains live in the world; only a centred one pays for moving its tails in and out of its centre's space.
    const bool centred = chain.Center >= 0;
    const SpringPose center = centred ? TrackedPose(chain.Center, blend) : SpringPose{};
    for (std::uint32_t j = chain.FirstJoint; j < chain.FirstJoint + chain.JointCount; ++j) {
        Joint& joint = Joints[j];
        const glm::vec3 position = parent.Apply(joint.LocalPosition);
        const glm::quat restRotation = parent.Rotation * joint.RestRotation;
        const glm::vec3 scale = parent.Scale * joint.LocalScale;
        joint.Rotation = joint.RestRotation;
        if (!joint.Fixed) {
            const glm::vec3 restDirection = restRotation * joint.BoneAxis;
            const float length = glm::length(scale * joint.TailLocal);
            // Both tails pass through the centre's present pose, so the centre's own travel does
            // not count as speed.
            const glm::vec3 current = centred ? center.Apply(joint.CurrentTail) : joint.CurrentTail;
            const glm::vec3 previous = centred ? center.Apply(joint.PreviousTail) : joint.PreviousTail;
            // The gap between the last two tails stands for speed: 0.02 with a drag of 0.4 carries
            // on by 0.012. It is a distance per step, not per second, so steps must be equally
            // long.
            glm::vec3 next = current + (current - previous) * (1.0F - joint.Drag)
                             + restDirection * (joint.Stiffness * seconds)
                             + joint.GravityDirection * (joint.GravityPower * seconds);
            next = AtLength(position, next, length, restDirection);
            if (chain.ColliderCount > 0) {
                const float hitRadius = joint.HitRadius * std::max({scale.x, scale.y, scale.z});
                // The push changes the distance to the joint, so the length is restored last and
                // wins where both cannot hold.
                next = AtLength(position, Collide(chain, next, position, hitRadius), length, restDirection);
            }
            joint.PreviousTail = joint.CurrentTail;
            joint.CurrentTail = centred ? center.Unapply(next) : next;
            // The turn is in world space and so goes on the left of the rest rotation; the next
            // line takes the parent's rotation off to get a local one.
            const glm::quat world = TurnBetween(restDirection, next - position) * restRotation;
            joint.Rotation = glm::normalize(glm::conjugate(parent.Rotation) * world);
        }
        // Fixed joints get a pose as well, since the next joint and any chain hanging from this
        // one build on it.
        joint.World = {position, parent.Rotation * joint.Rotation, scale};
        parent = joint.World;
    }
}

glm::vec3 SpringSimulation::Collide(const Chain& chain, glm::vec3 tail, glm::vec3 joint, float hitRadius) const
{
    // Colliders act one after another on the already pushed tail, so their order can change the
    // result.
    for (std::uint32_t c = chain.FirstCollider; c < chain.FirstCollider + chain.ColliderCount; ++c) {
        const PlacedCollider& collider = Placed[ChainColliders[c]];
        const glm::vec3 nearest =
            collider.Capsule ? ClosestOnSegment(collider.Start, collider.End, tail) : collider.Start;
        const float reach = collider.Radius + hitRadius;
        const glm::vec3 out = tail - nearest;
        const float squared = glm::dot(out, out);
        if (squared >= reach * reach)
            continue;
        // A tail right on the shape's core is pushed the way its joint lies from it.
        const float distance = std::sqrt(squared);
        const glm::vec3 direction = distance > 1e-6F ? out / distance : glm::normalize(joint - nearest + 1e-6F);
        // With radius 0.1 and hit radius 0.02, a tail 0.06 from the nearest point is moved out to
        // 0.12.
        tail = nearest + direction * reach;
    }
    return tail;
}

void SpringSimulation::Rest()
{
    for (const Chain& chain : Chains) {
        // A blend of 1 reads `Now`, so TrackFrame must have run.
        SpringPose parent = ParentPose(chain, 1);
        const SpringPose center = chain.Center >= 0 ? TrackedPose(chain.Center, 1) : SpringPose{};
        for (std::uint32_t j = chain.FirstJoint; j < chain.FirstJoint + chain.JointCount; ++j) {
            Joint& joint = Joints[j];
            joint.Rotation = joint.RestRotation;
            joint.World = parent.Child(joint.LocalPosition, joint.RestRotation, joint.LocalScale);
            joint.CurrentTail = center.Unapply(joint.World.Apply(joint.TailLocal));
            // Equal tails mean no speed, so the next step starts from stillness.
            joint.PreviousTail = joint.CurrentTail;
            parent = joint.World;
        }
    }
}

void SpringSimulation::Write() const
{
    for (const Joint& joint : Joints)
        joint.Node->SetLocalRotation(joint.Rotation);
}

bool SpringSimulation::AllAlive() const
{
    // The nodes are held as raw pointers, which cannot tell that their object is gone; ask here
    // before calling what dereferences them.
    return std::all_of(Touched.begin(), Touched.end(), [](const Ref<engine::Object>& object) { return bool(object); });
}

} // namespace engine::vrm
