/*
 * Builds a skeleton of known measures for the avatar tests and supplies the comparisons they use
 * on positions and rotations. `Build` creates the root, then adds bones from the hips outward
 * through `Builder`, which records each in `Skeleton`; a child finds its parent there, so the
 * order matters. Many bones get a rest rotation of their own, so code that wrongly assumes
 * unrotated bones shows up. The finished skeleton can be wrapped in a control rig, or in a whole
 * VRM instance on the root.
 */
#include "TestHumanoid.h"

#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Vrm/Expressions.h"
#include "Vrm/SpringBones.h"
#include "Vrm/VrmInstance.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <span>
#include <string>
#include <vector>

namespace avatar_testing {

using engine::Rotation::AngleAxis;
using engine::vrm::HumanBone;

namespace {

struct FingerLayout {
    std::array<HumanBone, 3> Left;
    std::array<HumanBone, 3> Right;
    // Offset across the palm in metres, positive toward the thumb. One value serves both hands
    // because the right one is mirrored afterwards.
    float Spread;
};

constexpr std::array<FingerLayout, 4> Fingers{{
    {{HumanBone::LeftIndexProximal, HumanBone::LeftIndexIntermediate, HumanBone::LeftIndexDistal},
     {HumanBone::RightIndexProximal, HumanBone::RightIndexIntermediate, HumanBone::RightIndexDistal},
     0.03F},
    {{HumanBone::LeftMiddleProximal, HumanBone::LeftMiddleIntermediate, HumanBone::LeftMiddleDistal},
     {HumanBone::RightMiddleProximal, HumanBone::RightMiddleIntermediate, HumanBone::RightMiddleDistal},
     0.01F},
    {{HumanBone::LeftRingProximal, HumanBone::LeftRingIntermediate, HumanBone::LeftRingDistal},
     {HumanBone::RightRingProximal, HumanBone::RightRingIntermediate, HumanBone::RightRingDistal},
     -0.01F},
    {{HumanBone::LeftLittleProximal, HumanBone::LeftLittleIntermediate, HumanBone::LeftLittleDistal},
     {HumanBone::RightLittleProximal, HumanBone::RightLittleIntermediate, HumanBone::RightLittleDistal},
     -0.03F},
}};

// Holds the humanoid by reference and writes into it, so the humanoid has to outlive the builder;
// the shape is a copy.
class Builder {
public:
    Builder(engine::World& world, TestHumanoid& humanoid, HumanoidShape shape)
        : _world(world)
        , _humanoid(humanoid)
        , _shape(shape)
    {
    }

    /// `at` is where the bone lies in the root's space for the left side (or the middle); `mirror` places its
    /// right-hand twin.
    void Add(HumanBone bone, HumanBone parent, glm::vec3 at, glm::quat rest = glm::quat(1, 0, 0, 0))
    {
        // The parent is read from `Skeleton`, so it must have been added before its children.
        Add(bone, Bone(parent), at, rest);
    }

    void Add(HumanBone bone, engine::Transform* parent, glm::vec3 at, glm::quat rest)
    {
        engine::Transform& root = _humanoid.Root->Transform;
        // A half turn about the vertical axis: a left hand at x = -0.5 lands at +0.5. Only the
        // place is turned; the rest rotation is used as given.
        if (_shape.FacingBackwards)
            at = {-at.x, at.y, -at.z};
        engine::Transform& made = _world.Create(std::string(engine::vrm::HumanBoneName(bone)), parent).Transform;
        // Place and rotation are set in world space by way of the root, so a parent's own rest
        // rotation does not shift or turn the child.
        made.SetPosition(root.TransformPoint(at));
        made.SetRotation(root.Rotation() * rest);
        _humanoid.Skeleton[static_cast<std::size_t>(bone)] = &made;
    }

    engine::Transform* Bone(HumanBone bone) const { return _humanoid.Skeleton[static_cast<std::size_t>(bone)]; }

private:
    engine::World& _world;
    TestHumanoid& _humanoid;
    HumanoidShape _shape;
};

glm::vec3 Mirror(glm::vec3 v)
{
    return {-v.x, v.y, v.z};
}

void AddArm(Builder& add, bool right, const HumanoidShape& shape)
{
    // The arm is described once, for the left; `side` mirrors a place and `bone` picks the
    // matching twin.
    const auto side = [right](glm::vec3 left) { return right ? Mirror(left) : left; };
    const auto bone = [right](HumanBone left, HumanBone rightBone) { return right ? rightBone : left; };
    const HumanBone shoulder = bone(HumanBone::LeftShoulder, HumanBone::RightShoulder);
    const HumanBone upper = bone(HumanBone::LeftUpperArm, HumanBone::RightUpperArm);
    const HumanBone lower = bone(HumanBone::LeftLowerArm, HumanBone::RightLowerArm);
    const HumanBone hand = bone(HumanBone::LeftHand, HumanBone::RightHand);
    const float y = TestHumanoid::ShoulderHeight;
    // `side` acts on places alone, so both arms carry the same rest rotations rather than mirrored
    // ones.
    add.Add(shoulder, HumanBone::Chest, side({-0.05F, y, 0}), AngleAxis(10, {0, 0, 1}));
    add.Add(upper, shoulder, side({-0.15F, y, 0}), AngleAxis(70, {1, 0, 0}));
    add.Add(lower, upper, side({-0.15F - TestHumanoid::UpperArmLength, y, 0}), AngleAxis(-15, {0, 1, 0}));
    // Kept unmirrored, because the finger and thumb offsets below are added on the left side and
    // the sum is mirrored once at the end.
    const glm::vec3 wrist{-0.15F - TestHumanoid::UpperArmLength - TestHumanoid::ForearmLength, y, 0};
    add.Add(hand, lower, side(wrist), AngleAxis(40, {1, 0, 0}));
    // The finger entries of `Skeleton` are then never filled in by the builder.
    if (!shape.WithFingers)
        return;

    // The index finger lies toward the thumb: across the fingers, in the plane of the palm.
    const glm::vec3 along = glm::normalize(shape.LeftFingerDirection);
    // For fingers along -x this gives +z, so the index finger lies at z = 0.03 and the little
    // finger at -0.03. The result has unit length only while the fingers lie level.
    const glm::vec3 across = -glm::cross(along, glm::vec3(0, 1, 0));
    for (const FingerLayout& finger : Fingers) {
        const auto& bones = right ? finger.Right : finger.Left;
        // The knuckles are 8 cm beyond the wrist; the next two joints follow 4 cm and 7 cm further
        // on.
        const glm::vec3 base = wrist + along * 0.08F + across * finger.Spread;
        add.Add(bones[0], hand, side(base), AngleAxis(25, {0, 0, 1}));
        add.Add(bones[1], bones[0], side(base + along * 0.04F), AngleAxis(-10, {1, 0, 0}));
        add.Add(bones[2], bones[1], side(base + along * 0.07F));
    }
    const HumanBone metacarpal = bone(HumanBone::LeftThumbMetacarpal, HumanBone::RightThumbMetacarpal);
    const HumanBone proximal = bone(HumanBone::LeftThumbProximal, HumanBone::RightThumbProximal);
    const HumanBone distal = bone(HumanBone::LeftThumbDistal, HumanBone::RightThumbDistal);
    // The thumb starts nearer the wrist than the fingers, just outside the index finger and 1 cm
    // lower, and its joints lead away from the palm.
    const glm::vec3 thumb = wrist + along * 0.03F + across * 0.035F + glm::vec3(0, -0.01F, 0);
    add.Add(metacarpal, hand, side(thumb), AngleAxis(-30, {0, 1, 0}));
    add.Add(proximal, metacarpal, side(thumb + along * 0.02F + across * 0.03F));
    add.Add(distal, proximal, side(thumb + along * 0.04F + across * 0.05F));
}

void AddLeg(Builder& add, bool right)
{
    // The side is chosen directly by the sign of x, so no mirroring is needed here.
    const float x = right ? 0.1F : -0.1F;
    const HumanBone upper = right ? HumanBone::RightUpperLeg : HumanBone::LeftUpperLeg;
    const HumanBone lower = right ? HumanBone::RightLowerLeg : HumanBone::LeftLowerLeg;
    const HumanBone foot = right ? HumanBone::RightFoot : HumanBone::LeftFoot;
    // The thigh starts at the height of the hips and is 0.38 m long, the shin 0.39 m. The upper
    // and lower leg bones rest nearly upside down.
    add.Add(upper, HumanBone::Hips, {x, 0.85F, 0}, AngleAxis(180, {0, 0, 1}));
    add.Add(lower, upper, {x, 0.47F, 0}, AngleAxis(175, {0, 0, 1}));
    add.Add(foot, lower, {x, 0.08F, 0}, AngleAxis(-60, {1, 0, 0}));
}

} // namespace

TestHumanoid TestHumanoid::Build(engine::World& world, engine::Transform* parent, HumanoidShape shape)
{
    TestHumanoid humanoid;
    humanoid.Root = &world.Create("Avatar", parent);
    Builder add(world, humanoid, shape);
    // The root is not a humanoid bone and has no entry in `Skeleton`, so the hips take their
    // parent as a transform.
    add.Add(HumanBone::Hips, &humanoid.Root->Transform, {0, 0.85F, 0}, AngleAxis(90, {1, 0, 0}));
    add.Add(HumanBone::Spine, HumanBone::Hips, {0, 0.95F, 0}, AngleAxis(-90, {1, 0, 0}));
    add.Add(HumanBone::Chest, HumanBone::Spine, {0, 1.10F, 0}, AngleAxis(20, {0, 0, 1}));
    add.Add(HumanBone::Neck, HumanBone::Chest, {0, 1.33F, 0});
    add.Add(HumanBone::Head, HumanBone::Neck, {0, EyeHeight - 0.05F, HeadForward}, AngleAxis(15, {0, 1, 0}));
    // The arms hang from the chest and the legs from the hips, both of which exist by now.
    AddArm(add, false, shape);
    AddArm(add, true, shape);
    AddLeg(add, false);
    AddLeg(add, true);
    return humanoid;
}

std::unique_ptr<engine::vrm::ControlRig> TestHumanoid::MakeRig() const
{
    // Every call makes a separate rig over the same transforms.
    return std::make_unique<engine::vrm::ControlRig>(Root->Transform, Skeleton);
}

engine::vrm::VrmInstance& TestHumanoid::AddVrmInstance() const
{
    // An empty document and an empty node list give the instance no expressions and no spring
    // bones to drive, so the control rig is the part that matters.
    auto description = std::make_shared<const engine::vrm::VrmDocument>();
    const std::vector<engine::Ref<engine::Object>> nodes;
    auto expressions = std::make_unique<engine::vrm::Expressions>(*description, nodes,
                                                                  std::span<const std::shared_ptr<engine::Material>>());
    auto springs = std::make_unique<engine::vrm::SpringBones>(*description, nodes, Root->Transform);
    auto runtime = std::make_unique<engine::vrm::VrmRuntime>(MakeRig(), std::move(expressions), std::move(springs));
    return Root->AddComponent<engine::vrm::VrmInstance>(description, std::move(runtime), nullptr);
}

void ExpectNear(glm::vec3 actual, glm::vec3 expected, float tolerance)
{
    // A distance that is not a number fails as well, since it does not compare as less.
    EXPECT_LT(glm::distance(actual, expected), tolerance)
        << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs (" << expected.x << ", " << expected.y
        << ", " << expected.z << ")";
}

float AngleDegrees(glm::quat rotation)
{
    // A quaternion and its negation are the same rotation, so the sign of w is dropped and the
    // angle lies between 0 and 180 degrees. Rounding can leave w a little above 1, for which
    // `acos` has no result, hence the cap.
    return glm::degrees(2.0F * std::acos(std::min(1.0F, std::abs(glm::normalize(rotation).w))));
}

float TurnAbout(glm::quat rotation, glm::vec3 axis)
{
    glm::quat q = glm::normalize(rotation);
    // Of the two equal quaternions the one with w not negative is taken, which keeps the angle
    // within 180 degrees either way: a turn of 350 degrees reads as -10.
    if (q.w < 0)
        q = -q;
    // Only the part of the turn about `axis` counts, and its sign tells the direction. `axis` must
    // have unit length, or the angle comes out wrong.
    return glm::degrees(2.0F * std::atan2(glm::dot(glm::vec3(q.x, q.y, q.z), axis), q.w));
}

} // namespace avatar_testing
