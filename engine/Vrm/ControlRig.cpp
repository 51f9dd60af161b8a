/*
 * Keeps a second hierarchy of control bones beside the real skeleton and carries its pose over.
 * The constructor records each real bone's rest rotation, and that of its transform parent,
 * relative to the root, so it has to run while the skeleton stands in its rest pose.
 * WriteToSkeleton combines those records with the control bones' current local rotations, going
 * from parents to children.
 */
#include "Vrm/ControlRig.h"

#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"

namespace engine::vrm {

namespace {

glm::quat RelativeTo(const engine::Transform& root, const engine::Transform& bone)
{
    return glm::inverse(root.Rotation()) * bone.Rotation();
}

} // namespace

ControlRig::ControlRig(engine::Transform& root, const PerHumanBone<engine::Transform*>& skeleton)
    : _root(&root)
{
    engine::Object& rig = root.Owner().World().Create("ControlRig", &root);
    rig.SetLayer(root.Owner().Layer());
    _rigObject = Ref<engine::Object>(&rig);
    // Bones are listed parents first, so every control bone's parent exists by the time it is made.
    for (std::size_t i = 0; i < HumanBoneCount; ++i)
        if (skeleton[i])
            AddJoint(static_cast<HumanBone>(i), *skeleton[i]);
}

ControlRig::~ControlRig()
{
    if (engine::Object* rig = _rigObject.Get())
        engine::Destroy(rig);
}

void ControlRig::AddJoint(HumanBone bone, engine::Transform& skeleton)
{
    Joint& joint = _joints[static_cast<std::size_t>(bone)];
    std::optional<HumanBone> above = HumanBoneParent(bone);
    // A humanoid parent without a control bone is passed over, so the joint hangs from the next
    // one up, or from the rig object when none is left.
    while (above && !_joints[static_cast<std::size_t>(*above)].Control)
        above = HumanBoneParent(*above);
    joint.Parent = above ? static_cast<int>(*above) : -1;

    engine::Transform* parent = above ? _joints[static_cast<std::size_t>(*above)].Control : &_rigObject->Transform;
    engine::Object& control = _root->Owner().World().Create(std::string(HumanBoneName(bone)), parent);
    control.SetLayer(_root->Owner().Layer());
    control.Transform.SetPosition(skeleton.Position());
    control.Transform.SetRotation(_root->Rotation());

    joint.Control = &control.Transform;
    joint.Skeleton = &skeleton;
    // Read back only after the world position is set, so it is the offset from the parent control
    // bone that ResetPose restores, wherever the root has moved since.
    joint.RestLocalPosition = control.Transform.LocalPosition();
    joint.RestRotation = RelativeTo(*_root, skeleton);
    joint.ParentRestRotation =
        skeleton.Parent() ? RelativeTo(*_root, *skeleton.Parent()) : glm::inverse(_root->Rotation());
}

engine::Transform* ControlRig::Bone(HumanBone bone) const
{
    return _joints[static_cast<std::size_t>(bone)].Control;
}

engine::Transform* ControlRig::SkeletonBone(HumanBone bone) const
{
    return _joints[static_cast<std::size_t>(bone)].Skeleton;
}

void ControlRig::ResetPose()
{
    for (const Joint& joint : _joints)
        if (joint.Control) {
            joint.Control->SetLocalPosition(joint.RestLocalPosition);
            joint.Control->SetLocalRotation(glm::quat(1, 0, 0, 0));
        }
}

void ControlRig::WriteToSkeleton()
{
    // The joints hold raw pointers to objects under the rig, so none may be followed once the rig
    // is gone.
    if (!_rigObject)
        return;
    // A real bone takes its control bone's turn on top of its own rest rotation. Bones of the skeleton that are
    // not humanoid keep their rest rotations, so a bone's transform parent is turned as its humanoid parent is.
    for (std::size_t i = 0; i < HumanBoneCount; ++i) {
        const Joint& joint = _joints[i];
        if (!joint.Control)
            continue;
        const glm::quat above =
            joint.Parent >= 0 ? _posed[static_cast<std::size_t>(joint.Parent)] : glm::quat(1, 0, 0, 0);
        // Control bones rest at identity, so the product down the chain is the turn away from
        // rest: 10° on the parent and 30° on the child about one axis give 40°. With no turn at
        // all, the line below reduces to the bone's own local rest rotation.
        _posed[i] = above * joint.Control->LocalRotation();
        const glm::quat parentNow = above * joint.ParentRestRotation;
        joint.Skeleton->SetLocalRotation(glm::normalize(glm::inverse(parentNow) * _posed[i] * joint.RestRotation));
    }
    // Only the hips take a position; the other bones keep their local offsets.
    const Joint& hips = _joints[static_cast<std::size_t>(HumanBone::Hips)];
    if (hips.Control)
        hips.Skeleton->SetPosition(hips.Control->Position());
}

} // namespace engine::vrm
