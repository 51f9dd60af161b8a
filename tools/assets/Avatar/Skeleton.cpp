/*
 * Defines the rest skeleton as a flat list of bones with absolute positions in metres. Build adds
 * the middle bones, then both sides, the fingers and the ponytail, looking parents up by name
 * among the bones already added, so a parent has to come before its children. The position in this
 * list is the bone index that skin weights and node lists elsewhere rely on, so reordering the
 * tables renumbers bones everywhere.
 */
#include "Avatar/Avatar.h"

#include <array>
#include <stdexcept>

namespace quamel::assets::avatar {

namespace {

struct Finger {
    const char* Name;
    /// Where the first bone starts, from the wrist, for the left hand.
    glm::vec3 Base;
    /// The direction the finger points, for the left hand.
    glm::vec3 Direction;
    // Distances along Direction from one bone's start to the next.
    std::array<float, 3> Lengths;
};

// The thumb's bones have their own names; the others are proximal, intermediate and distal.
constexpr std::array<const char*, 3> ThumbBones = {"ThumbMetacarpal", "ThumbProximal", "ThumbDistal"};
constexpr std::array<const char*, 3> FingerBones = {"Proximal", "Intermediate", "Distal"};

// Directions need not be of unit length, as AddFingers normalises them; lengths stay in metres.
const std::array<Finger, 5> Fingers = {{
    {"Thumb", {0.018F, -0.008F, 0.024F}, {0.62F, -0.12F, 0.78F}, {0.032F, 0.03F, 0.026F}},
    {"Index", {0.082F, 0.0F, 0.026F}, {1, 0, 0.06F}, {0.034F, 0.024F, 0.02F}},
    {"Middle", {0.085F, 0.0F, 0.008F}, {1, 0, 0}, {0.037F, 0.026F, 0.021F}},
    {"Ring", {0.082F, 0.0F, -0.01F}, {1, 0, -0.05F}, {0.034F, 0.024F, 0.02F}},
    {"Little", {0.076F, -0.002F, -0.027F}, {1, 0, -0.12F}, {0.027F, 0.019F, 0.017F}},
}};

struct Limb {
    const char* Name;
    const char* Parent;
    /// For the left side; the right one mirrors x.
    glm::vec3 Position;
};

// A capitalised parent is looked up on the same side, a lower-case one among the middle bones.
// Keep each row below its parent's.
const std::array<Limb, 9> SidedBones = {{
    {"Shoulder", "chest", {0.035F, 1.18F, 0}},
    {"UpperArm", "Shoulder", {0.13F, 1.18F, 0}},
    {"LowerArm", "UpperArm", {0.36F, 1.18F, 0}},
    {"Hand", "LowerArm", {0.57F, 1.18F, 0}},
    {"UpperLeg", "hips", {0.085F, 0.8F, 0}},
    {"LowerLeg", "UpperLeg", {0.085F, 0.46F, 0}},
    {"Foot", "LowerLeg", {0.085F, 0.085F, -0.01F}},
    {"Toes", "Foot", {0.085F, 0.03F, 0.085F}},
    {"Eye", "head", {0.062F, 1.4F, 0.1F}},
}};

// An empty parent marks the root, which gets parent -1.
const std::array<Limb, 5> MiddleBones = {{
    {"hips", "", {0, 0.86F, 0}},
    {"spine", "hips", {0, 0.96F, 0}},
    {"chest", "spine", {0, 1.07F, 0}},
    {"neck", "chest", {0, 1.21F, 0}},
    {"head", "neck", {0, 1.27F, 0}},
}};

const std::array<glm::vec3, 5> PonytailPoints = {{
    {0, 1.5F, -0.19F},
    {0, 1.43F, -0.25F},
    {0, 1.33F, -0.275F},
    {0, 1.23F, -0.265F},
    {0, 1.14F, -0.24F},
}};

// Returns the first match and throws for an unknown name, so a misspelt parent stops the build.
int Find(const std::vector<Bone>& bones, const std::string& name)
{
    for (std::size_t i = 0; i < bones.size(); ++i)
        if (bones[i].Name == name)
            return static_cast<int>(i);
    throw std::out_of_range("avatar: no bone " + name);
}

std::string Sided(const char* side, const char* name)
{
    // The middle bones' names start lower-case and are kept as they are.
    if (name[0] >= 'a' && name[0] <= 'z')
        return name;
    // "left" and "Hand" make "leftHand", while "chest" comes back unchanged for either side.
    return std::string(side) + name;
}

void AddFingers(std::vector<Bone>& bones, const char* side, float mirror)
{
    const int hand = Find(bones, Sided(side, "Hand"));
    const glm::vec3 wrist = bones[static_cast<std::size_t>(hand)].Position;
    for (const Finger& finger : Fingers) {
        const bool thumb = std::string(finger.Name) == "Thumb";
        // Mirroring flips only the sign of x, so the direction keeps unit length. The index finger
        // starts at x = 0.57 + 0.082 = 0.652 on the left and at -0.652 on the right.
        const glm::vec3 direction = glm::normalize(finger.Direction) * glm::vec3(mirror, 1, 1);
        glm::vec3 at = wrist + finger.Base * glm::vec3(mirror, 1, 1);
        int parent = hand;
        for (std::size_t b = 0; b < 3; ++b) {
            // Thumb names already hold the finger's name; the others are joined, as in "left" +
            // "Index" + "Proximal".
            const std::string name =
                std::string(side) + (thumb ? ThumbBones[b] : (finger.Name + std::string(FingerBones[b])));
            bones.push_back({name, parent, at});
            parent = static_cast<int>(bones.size()) - 1;
            at += direction * finger.Lengths[b];
        }
    }
}

std::vector<Bone> Build()
{
    std::vector<Bone> bones;
    for (const Limb& limb : MiddleBones)
        bones.push_back({limb.Name, *limb.Parent ? Find(bones, limb.Parent) : -1, limb.Position});
    for (const auto& [side, mirror] : {std::pair{"left", 1.0F}, std::pair{"right", -1.0F}})
        for (const Limb& limb : SidedBones)
            bones.push_back({Sided(side, limb.Name), Find(bones, Sided(side, limb.Parent)),
                             limb.Position * glm::vec3(mirror, 1, 1)});
    // Needs the hands in the list, as each finger hangs from its side's wrist.
    AddFingers(bones, "left", 1);
    AddFingers(bones, "right", -1);
    // The ponytail is a single chain: the first bone hangs from the head, each later one from the
    // bone before it.
    int parent = Find(bones, "head");
    for (std::size_t i = 0; i < PonytailPoints.size(); ++i) {
        bones.push_back({"ponytail" + std::to_string(i + 1), parent, PonytailPoints[i]});
        parent = static_cast<int>(bones.size()) - 1;
    }
    return bones;
}

} // namespace

std::vector<Bone> Skeleton()
{
    static const std::vector<Bone> bones = Build();
    return bones;
}

// Searches a list of its own, but Build gives the same order each time, so the index also fits
// what Skeleton returns.
int BoneIndex(const std::string& name)
{
    static const std::vector<Bone> bones = Build();
    return Find(bones, name);
}

// Ordered from the head to the tip. The names have to match those Build gives these bones.
std::vector<std::string> PonytailChain()
{
    std::vector<std::string> chain;
    for (std::size_t i = 0; i < PonytailPoints.size(); ++i)
        chain.push_back("ponytail" + std::to_string(i + 1));
    return chain;
}

} // namespace quamel::assets::avatar
