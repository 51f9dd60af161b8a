/*
 * Turns the 0.x list of humanoid bones into the 1.0 object that is keyed by bone name.
 * MigrateHumanoid walks the list once, translates each name through NewName, checks the node index
 * against the document, and keeps the first usable entry for a bone. Two tables drive the names: a
 * short one of renames, which has to be consulted first, and the full 1.0 list, which passes
 * unchanged names through. After the walk the required bones are looked up in the result, so an
 * incomplete humanoid ends in Fail instead of a partial object.
 */
#include "Vrm/Migration/Steps.h"

#include <fmt/format.h>

#include <array>
#include <set>
#include <string_view>

namespace engine::vrm::migration {

namespace {

/// The bones whose names changed; every other 0.x name is the 1.0 name. 0.x counted the thumb from its proximal
/// bone, which 1.0 calls the metacarpal.
struct Rename {
    // Matched exactly, including case, against the name in the 0.x entry.
    std::string_view Old;
    // Must be spelled as in Bones1, because the result is keyed by it and the required bones are
    // looked up under the same spelling.
    std::string_view New;
};

// The new name of one row is the old name of another, so a name may go through this table once
// only. "leftThumbIntermediate" becomes "leftThumbProximal"; a second pass would move it on to
// "leftThumbMetacarpal". The distal thumb bones need no row, since their name is the same in both
// versions.
constexpr std::array Renames{
    Rename{"leftThumbProximal", "leftThumbMetacarpal"},
    Rename{"leftThumbIntermediate", "leftThumbProximal"},
    Rename{"rightThumbProximal", "rightThumbMetacarpal"},
    Rename{"rightThumbIntermediate", "rightThumbProximal"},
};

// Both the set of 1.0 names and the pass-through list for 0.x names that did not change. The size
// is written out, so adding a bone means raising 55 too: a surplus name does not compile, and a
// size set too high leaves empty views at the end.
constexpr std::array<std::string_view, 55> Bones1{"hips",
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
                                                  "rightLittleDistal"};

// The bones without which migration fails, in 1.0 spelling. Others, such as chest, neck, toes and
// fingers, may be absent.
constexpr std::array<std::string_view, 15> Required{"hips",          "spine",         "head",          "leftUpperLeg",
                                                    "leftLowerLeg",  "leftFoot",      "rightUpperLeg", "rightLowerLeg",
                                                    "rightFoot",     "leftUpperArm",  "leftLowerArm",  "leftHand",
                                                    "rightUpperArm", "rightLowerArm", "rightHand"};

/// The 1.0 name of a 0.x bone, or "" for a name 1.0 does not have.
std::string_view NewName(std::string_view old)
{
    // Renames go first because "leftThumbProximal" is a valid name in both versions with different
    // meanings. Were Bones1 searched first, it would come back unchanged and then clash with the
    // renamed "leftThumbIntermediate".
    for (const auto& rename : Renames)
        if (rename.Old == old)
            return rename.New;
    // Returns the table's own view and not the argument, so the result stays valid after the
    // caller's string is gone.
    for (const auto name : Bones1)
        if (name == old)
            return name;
    return {};
}

} // namespace

Json MigrateHumanoid(const Source& source)
{
    Json bones = Json::object();
    // Nodes already given to a bone, kept apart from the result because that is keyed by name and
    // cannot answer this quickly.
    std::set<int> used;
    for (const Json& bone : ObjectsAt(ObjectAt(source.Vrm0, "humanoid"), "humanBones")) {
        // TextAt returns a temporary string that dies at the end of this statement. The view is
        // still good, since NewName hands out views of the static tables only.
        const std::string_view name = NewName(TextAt(bone, "bone"));
        // Read before the entry can be skipped, so an index out of range fails even when the
        // bone's name is unknown.
        const int node = IndexAt(bone, "node", source.Doc.Nodes.size(), "node");
        // Exporters write unassigned bones too; they and names 1.0 dropped carry nothing.
        if (name.empty() || node < 0 || bones.contains(name))
            continue;
        // Reached only by entries that are kept, so a repeated "hips" on node 3 is skipped above
        // without complaint, while "hips" and "spine" both on node 3 fail here.
        if (!used.insert(node).second)
            Fail(fmt::format("node {} is more than one humanoid bone", node));
        bones[std::string(name)] = Json{{"node", node}};
    }
    // Runs after the whole list is read, since the entries may come in any order. The message
    // names the first missing bone in the order of Required.
    for (const auto name : Required)
        if (!bones.contains(name))
            Fail(fmt::format("the humanoid has no {} bone", name));
    return Json{{"humanBones", bones}};
}

} // namespace engine::vrm::migration
