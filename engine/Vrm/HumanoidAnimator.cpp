/*
 * Forwards bone lookups to the control rig, giving null without one.
 */
#include "Vrm/HumanoidAnimator.h"

#include "Vrm/ControlRig.h"

namespace engine::vrm {

engine::Transform* HumanoidAnimator::GetBoneTransform(HumanBone bone) const
{
    return _rig ? _rig->Bone(bone) : nullptr;
}

} // namespace engine::vrm
