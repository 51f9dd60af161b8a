#pragma once

#include "Scene/Component.h"
#include "Vrm/HumanBone.h"

namespace engine::vrm {

class ControlRig;

/// The humanoid mapping that procedural animation reads: each humanoid bone's control bone (ControlRig.h), on the
/// avatar root next to the `VrmInstance`. Animation written through it reaches the skeleton in the runtime stage.
class HumanoidAnimator : public Component {
public:
    /// `rig` belongs to the same avatar's runtime and outlives this component.
    explicit HumanoidAnimator(const engine::vrm::ControlRig* rig)
        : _rig(rig)
    {
    }

    /// The mapping covers a humanoid: it has a rig.
    bool IsHuman() const { return _rig != nullptr; }
    /// The control bone, or null where the avatar has none.
    engine::Transform* GetBoneTransform(HumanBone bone) const;

private:
    const engine::vrm::ControlRig* _rig;
};

} // namespace engine::vrm
