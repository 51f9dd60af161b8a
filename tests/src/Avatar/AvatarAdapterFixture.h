#pragma once

#include "Avatar/IAvatarPoseApplier.h"
#include "Avatar/Vrm10AvatarAdapter.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "TestHumanoid.h"
#include "Vrm/ControlRig.h"
#include "Vrm/VrmInstance.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

namespace avatar_testing {

/// The small humanoid with an adapter on it, and poses to feed it.
class AvatarAdapterFixture : public testing_support::EngineFixture {
protected:
    static constexpr double Frame = 1.0 / 72;

    quamel::Vrm10AvatarAdapter& MakeAvatar(engine::Transform* parent = nullptr, HumanoidShape shape = {})
    {
        Humanoid = TestHumanoid::Build(World(), parent, shape);
        Rig = Humanoid.AddVrmInstance().Runtime()->ControlRig();
        Adapter = &Humanoid.Root->AddComponent<quamel::Vrm10AvatarAdapter>();
        return *Adapter;
    }

    engine::Transform& Bone(engine::vrm::HumanBone bone) const { return *Rig->Bone(bone); }
    engine::Transform& Root() const { return Humanoid.Root->Transform; }

    /// A head looking along `yawDegrees`, pitched down by `pitchDegrees`.
    static engine::Pose Head(glm::vec3 position, float yawDegrees = 0, float pitchDegrees = 0)
    {
        return {position, engine::Rotation::Euler({pitchDegrees, yawDegrees, 0})};
    }

    /// The head, with both hands untracked.
    void ApplyHead(const engine::Pose& head)
    {
        Adapter->Apply(head, quamel::UntrackedHandPose(), quamel::UntrackedHandPose());
    }

    TestHumanoid Humanoid;
    engine::vrm::ControlRig* Rig = nullptr;
    quamel::Vrm10AvatarAdapter* Adapter = nullptr;
};

} // namespace avatar_testing
