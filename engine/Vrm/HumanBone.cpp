/*
 * Answers questions about humanoid bones from constant tables: a bone's name, the bone of a name,
 * its parent and whether it is required. `Names` and `Parents` are indexed by the value of
 * `HumanBone`, so the enum and both tables must change together. `Required` is a plain list that
 * is searched, so its order does not matter.
 */
#include "Vrm/HumanBone.h"

#include <algorithm>

namespace engine::vrm {

namespace {

// Must follow the enum's order, since the position of a name is the bone's value in both
// directions.
constexpr std::array<std::string_view, HumanBoneCount> Names = {
    "hips",
    "spine",
    "chest",
    "upperChest",
    "neck",
    "head",
    "leftEye",
    "rightEye",
    "jaw",
    "leftUpperLeg",
    "leftLowerLeg",
    "leftFoot",
    "leftToes",
    "rightUpperLeg",
    "rightLowerLeg",
    "rightFoot",
    "rightToes",
    "leftShoulder",
    "leftUpperArm",
    "leftLowerArm",
    "leftHand",
    "rightShoulder",
    "rightUpperArm",
    "rightLowerArm",
    "rightHand",
    "leftThumbMetacarpal",
    "leftThumbProximal",
    "leftThumbDistal",
    "leftIndexProximal",
    "leftIndexIntermediate",
    "leftIndexDistal",
    "leftMiddleProximal",
    "leftMiddleIntermediate",
    "leftMiddleDistal",
    "leftRingProximal",
    "leftRingIntermediate",
    "leftRingDistal",
    "leftLittleProximal",
    "leftLittleIntermediate",
    "leftLittleDistal",
    "rightThumbMetacarpal",
    "rightThumbProximal",
    "rightThumbDistal",
    "rightIndexProximal",
    "rightIndexIntermediate",
    "rightIndexDistal",
    "rightMiddleProximal",
    "rightMiddleIntermediate",
    "rightMiddleDistal",
    "rightRingProximal",
    "rightRingIntermediate",
    "rightRingDistal",
    "rightLittleProximal",
    "rightLittleIntermediate",
    "rightLittleDistal",
};

using enum HumanBone;

// A marker outside the bones' values, 0 to 54. It stays within this file: `HumanBoneParent` turns
// it into an empty optional.
constexpr HumanBone None = static_cast<HumanBone>(0xFF);

// The parent of each bone in the format's hierarchy; a finger's first bone hangs from the hand.
constexpr std::array<HumanBone, HumanBoneCount> Parents = {
    None,
    Hips,
    Spine,
    Chest,
    UpperChest,
    Neck,
    Head,
    Head,
    Head,
    Hips,
    LeftUpperLeg,
    LeftLowerLeg,
    LeftFoot,
    Hips,
    RightUpperLeg,
    RightLowerLeg,
    RightFoot,
    UpperChest,
    LeftShoulder,
    LeftUpperArm,
    LeftLowerArm,
    UpperChest,
    RightShoulder,
    RightUpperArm,
    RightLowerArm,
    LeftHand,
    LeftThumbMetacarpal,
    LeftThumbProximal,
    LeftHand,
    LeftIndexProximal,
    LeftIndexIntermediate,
    LeftHand,
    LeftMiddleProximal,
    LeftMiddleIntermediate,
    LeftHand,
    LeftRingProximal,
    LeftRingIntermediate,
    LeftHand,
    LeftLittleProximal,
    LeftLittleIntermediate,
    RightHand,
    RightThumbMetacarpal,
    RightThumbProximal,
    RightHand,
    RightIndexProximal,
    RightIndexIntermediate,
    RightHand,
    RightMiddleProximal,
    RightMiddleIntermediate,
    RightHand,
    RightRingProximal,
    RightRingIntermediate,
    RightHand,
    RightLittleProximal,
    RightLittleIntermediate,
};

// Parents need not be in this list: going up from `LeftUpperArm` passes `LeftShoulder`,
// `UpperChest` and `Chest` before it meets a required bone, `Spine`.
constexpr std::array Required = {
    Hips,      Spine,        Head,         LeftUpperLeg, LeftLowerLeg,  LeftFoot,      RightUpperLeg, RightLowerLeg,
    RightFoot, LeftUpperArm, LeftLowerArm, LeftHand,     RightUpperArm, RightLowerArm, RightHand,
};

// A table that loses a line still compiles, with its tail filled by an empty name or by `Hips`, so
// the last entries are checked here. The order of the lines between has to be kept by hand.
static_assert(Names.back() == "rightLittleDistal");
static_assert(Parents.back() == RightLittleIntermediate && Parents[static_cast<std::size_t>(Head)] == Neck);

} // namespace

std::string_view HumanBoneName(HumanBone bone)
{
    // `bone` must be one of the enumerators, as the index is not checked.
    return Names[static_cast<std::size_t>(bone)];
}

std::optional<HumanBone> HumanBoneFromName(std::string_view name)
{
    const auto* at = std::find(Names.begin(), Names.end(), name);
    if (at == Names.end())
        return std::nullopt;
    // The position is the bone: "leftHand" stands at 20, the value of `LeftHand`.
    return static_cast<HumanBone>(at - Names.begin());
}

std::optional<HumanBone> HumanBoneParent(HumanBone bone)
{
    const HumanBone parent = Parents[static_cast<std::size_t>(bone)];
    if (parent == None)
        return std::nullopt;
    return parent;
}

bool IsRequiredHumanBone(HumanBone bone)
{
    return std::find(Required.begin(), Required.end(), bone) != Required.end();
}

} // namespace engine::vrm
