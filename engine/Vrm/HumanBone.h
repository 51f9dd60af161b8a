#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace engine::vrm {

/// The bones of a humanoid avatar, in the order of the format's bone list. A thumb has a metacarpal, a proximal
/// and a distal bone; the other fingers a proximal, an intermediate and a distal one.
enum class HumanBone : std::uint8_t {
    Hips,
    Spine,
    Chest,
    UpperChest,
    Neck,
    Head,
    LeftEye,
    RightEye,
    Jaw,
    LeftUpperLeg,
    LeftLowerLeg,
    LeftFoot,
    LeftToes,
    RightUpperLeg,
    RightLowerLeg,
    RightFoot,
    RightToes,
    LeftShoulder,
    LeftUpperArm,
    LeftLowerArm,
    LeftHand,
    RightShoulder,
    RightUpperArm,
    RightLowerArm,
    RightHand,
    LeftThumbMetacarpal,
    LeftThumbProximal,
    LeftThumbDistal,
    LeftIndexProximal,
    LeftIndexIntermediate,
    LeftIndexDistal,
    LeftMiddleProximal,
    LeftMiddleIntermediate,
    LeftMiddleDistal,
    LeftRingProximal,
    LeftRingIntermediate,
    LeftRingDistal,
    LeftLittleProximal,
    LeftLittleIntermediate,
    LeftLittleDistal,
    RightThumbMetacarpal,
    RightThumbProximal,
    RightThumbDistal,
    RightIndexProximal,
    RightIndexIntermediate,
    RightIndexDistal,
    RightMiddleProximal,
    RightMiddleIntermediate,
    RightMiddleDistal,
    RightRingProximal,
    RightRingIntermediate,
    RightRingDistal,
    RightLittleProximal,
    RightLittleIntermediate,
    RightLittleDistal,
};

constexpr std::size_t HumanBoneCount = static_cast<std::size_t>(HumanBone::RightLittleDistal) + 1;

/// One entry per bone, indexed by `HumanBone`.
template <class T>
using PerHumanBone = std::array<T, HumanBoneCount>;

/// The bone's name in the file ("leftUpperArm").
std::string_view HumanBoneName(HumanBone bone);
/// The bone of a file's name, compared exactly; none for a name the format does not have.
std::optional<HumanBone> HumanBoneFromName(std::string_view name);
/// The nearest humanoid bone above this one that the format defines (the chest's is the spine, the upper chest's
/// the chest, the neck's the upper chest); none for the hips. An avatar may lack that bone: callers walk on up.
std::optional<HumanBone> HumanBoneParent(HumanBone bone);
/// The 15 bones that every humanoid has: hips, spine, head, and the upper and lower limbs with hands and feet.
bool IsRequiredHumanBone(HumanBone bone);

} // namespace engine::vrm
