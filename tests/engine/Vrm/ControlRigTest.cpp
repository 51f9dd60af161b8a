/*
 * Drives a skeleton whose bones rest at odd angles through control bones that all rest with the
 * root's axes. The fixture builds the real bones in the world under a moved and turned root, then
 * makes the rig from that rest pose. Tests turn or move control bones, call WriteToSkeleton to
 * carry the pose over, and compare both sides in world space.
 */
#include "Vrm/ControlRig.h"

#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "support/EngineFixture.h"

#include <glm/gtx/norm.hpp>
#include <gtest/gtest.h>

using namespace engine;
using Rotation::AngleAxis;
using Rotation::Yaw;
using vrm::ControlRig;
using vrm::HumanBone;

namespace {

/// A spine and a left arm whose rest pose carries the rotations that exporters leave in files: a hips turned a
/// quarter about x, an arm bone turned about its length, and a bone of no humanoid role between chest and shoulder.
class ControlRigTest : public testing_support::EngineFixture {
protected:
    ControlRigTest()
    {
        // With the root off the origin and turned by 30 degrees, root space and world space
        // differ, so a result in the wrong one misses the expected values.
        _root = &World().Create("avatar").Transform;
        _root->SetPosition({2, 0, -1});
        _root->SetRotation(Yaw(30));
        Add(HumanBone::Hips, _root, {0, 1, 0}, AngleAxis(90, {1, 0, 0}));
        // Parents have to be added before their children: the lookup in _bones would give a null
        // parent for a bone not yet made.
        Add(HumanBone::Spine, _bones[HumanBone::Hips], {0, 1.2F, 0}, AngleAxis(-90, {1, 0, 0}));
        Add(HumanBone::Chest, _bones[HumanBone::Spine], {0, 1.4F, 0}, AngleAxis(20, {0, 0, 1}));
        _collar = &World().Create("collar", _bones[HumanBone::Chest]).Transform;
        _collar->SetPosition(_root->TransformPoint({-0.05F, 1.45F, 0}));
        _collar->SetRotation(_root->Rotation() * AngleAxis(-35, {0, 1, 0}));
        Add(HumanBone::LeftShoulder, _collar, {-0.1F, 1.45F, 0}, AngleAxis(10, {0, 0, 1}));
        Add(HumanBone::LeftUpperArm, _bones[HumanBone::LeftShoulder], {-0.2F, 1.45F, 0}, AngleAxis(70, {1, 0, 0}));
        Add(HumanBone::LeftLowerArm, _bones[HumanBone::LeftUpperArm], {-0.5F, 1.45F, 0}, AngleAxis(-15, {0, 1, 0}));
        Add(HumanBone::LeftHand, _bones[HumanBone::LeftLowerArm], {-0.75F, 1.45F, 0}, glm::quat(1, 0, 0, 0));
        // Made last, once _skeleton is filled and the bones stand in their rest pose.
        _rig = std::make_unique<ControlRig>(*_root, _skeleton);
    }

    // Takes the position and rotation in the root's space and sets them in world space, so the odd
    // rotation of a parent does not shift its children.
    void Add(HumanBone bone, Transform* parent, glm::vec3 rootPosition, glm::quat rootRotation)
    {
        Transform& made = World().Create(std::string(vrm::HumanBoneName(bone)), parent).Transform;
        made.SetPosition(_root->TransformPoint(rootPosition));
        made.SetRotation(_root->Rotation() * rootRotation);
        _bones[bone] = &made;
        _skeleton[static_cast<std::size_t>(bone)] = &made;
    }

    Transform* _root = nullptr;
    Transform* _collar = nullptr;
    std::map<HumanBone, Transform*> _bones;
    // Roles that Add never fills stay null, as the head does here.
    vrm::PerHumanBone<Transform*> _skeleton{};
    std::unique_ptr<ControlRig> _rig;
};

void ExpectNear(glm::vec3 actual, glm::vec3 expected)
{
    EXPECT_LT(glm::distance(actual, expected), 1e-4F) << actual.x << " " << actual.y << " " << actual.z;
}

// A quaternion and its negative are the same rotation, hence the absolute value. The dot product
// is the cosine of half the angle between them, so this passes up to about half a degree.
void ExpectSameRotation(glm::quat actual, glm::quat expected)
{
    EXPECT_GT(std::abs(glm::dot(actual, expected)), 1 - 1e-5F);
}

TEST_F(ControlRigTest, ControlBonesRestWhereTheBonesAreWithTheRootsAxes)
{
    for (const auto& [bone, real] : _bones) {
        const Transform* control = _rig->Bone(bone);
        ASSERT_NE(control, nullptr);
        ExpectNear(control->Position(), real->Position());
        ExpectSameRotation(control->Rotation(), _root->Rotation());
        EXPECT_EQ(_rig->SkeletonBone(bone), real);
    }
    EXPECT_EQ(_rig->Bone(HumanBone::Head), nullptr);
    // The shoulder hangs from the chest in the rig, though a bone of no role stands between them in the file.
    EXPECT_EQ(_rig->Bone(HumanBone::LeftShoulder)->Parent(), _rig->Bone(HumanBone::Chest));
}

TEST_F(ControlRigTest, AtRestTheSkeletonKeepsItsOwnRotations)
{
    std::map<HumanBone, glm::quat> before;
    for (const auto& [bone, real] : _bones)
        before[bone] = real->LocalRotation();
    _rig->WriteToSkeleton();
    for (const auto& [bone, real] : _bones)
        ExpectSameRotation(real->LocalRotation(), before[bone]);
}

TEST_F(ControlRigTest, ATurnOfAControlBoneTurnsItsRealBoneAndEverythingBelowTheSameWay)
{
    // The axis is in world space, so the turn is multiplied on from the left.
    const glm::quat turn = AngleAxis(-80, _root->Forward());
    const glm::quat restUpper = _bones[HumanBone::LeftUpperArm]->Rotation();
    Transform& upper = *_rig->Bone(HumanBone::LeftUpperArm);
    upper.SetRotation(turn * upper.Rotation());
    Transform& chest = *_rig->Bone(HumanBone::Chest);
    chest.SetLocalRotation(AngleAxis(15, {0, 1, 0}));
    _rig->WriteToSkeleton();

    for (const auto& [bone, real] : _bones)
        ExpectNear(real->Position(), _rig->Bone(bone)->Position());
    // The chest's turn was set about the root's axes; wrapping it in the root's rotation and its
    // inverse gives the same turn in world space. It stands left of the arm's turn because the
    // chest carries the whole arm.
    const glm::quat chestTurn = _root->Rotation() * AngleAxis(15, {0, 1, 0}) * glm::inverse(_root->Rotation());
    ExpectSameRotation(_bones[HumanBone::LeftUpperArm]->Rotation(), chestTurn * turn * restUpper);
}

TEST_F(ControlRigTest, TheHipsCarryTheirMoveToTheSkeletonAndResetPutsEverythingBack)
{
    _rig->Bone(HumanBone::Hips)
        ->SetLocalPosition(_rig->Bone(HumanBone::Hips)->LocalPosition() + glm::vec3(0, -0.3F, 0));
    _rig->Bone(HumanBone::LeftLowerArm)->SetLocalRotation(AngleAxis(60, {0, 1, 0}));
    _rig->WriteToSkeleton();
    // The hips rest at height 1 and were lowered by 0.3, which leaves 0.7 in the root's space.
    ExpectNear(_bones[HumanBone::Hips]->Position(), _root->TransformPoint({0, 0.7F, 0}));
    ExpectNear(_bones[HumanBone::LeftHand]->Position(), _rig->Bone(HumanBone::LeftHand)->Position());

    _rig->ResetPose();
    // The reset pose is carried to the real bones by a write of its own.
    _rig->WriteToSkeleton();
    ExpectNear(_bones[HumanBone::Hips]->Position(), _root->TransformPoint({0, 1, 0}));
    ExpectNear(_bones[HumanBone::LeftHand]->Position(), _root->TransformPoint({-0.75F, 1.45F, 0}));
}

} // namespace
