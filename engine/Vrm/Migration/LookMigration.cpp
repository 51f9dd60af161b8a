/*
 * Carries the 0.x firstPerson block over into two 1.0 objects: the mesh annotations and the
 * look-at settings. MigrateFirstPerson spreads each mesh's flag over the nodes that show the mesh.
 * MigrateLookAt settles first whether the gaze moves bones or expressions, because that choice
 * sets the default output and the limit for the range maps.
 */
#include "Vrm/Migration/MeshNodes.h"
#include "Vrm/Migration/Steps.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace engine::vrm::migration {

namespace {

// One row of a table that pairs a 0.x word with its 1.0 word.
struct Word {
    std::string_view Old;
    std::string_view New;
};

constexpr std::array FirstPersonFlags{
    Word{"Auto", "auto"},
    Word{"Both", "both"},
    Word{"ThirdPersonOnly", "thirdPersonOnly"},
    Word{"FirstPersonOnly", "firstPersonOnly"},
};

/// 1.0's range maps, each from the 0.x curve mapper of the same direction.
constexpr std::array RangeMaps{
    Word{"lookAtHorizontalInner", "rangeMapHorizontalInner"},
    Word{"lookAtHorizontalOuter", "rangeMapHorizontalOuter"},
    Word{"lookAtVerticalDown", "rangeMapVerticalDown"},
    Word{"lookAtVerticalUp", "rangeMapVerticalUp"},
};

// Used when a curve or its range is missing. The input range is shared, while the output default
// depends on the look-at type.
constexpr float DefaultInputRange = 90.0F;
constexpr float DefaultBoneOutput = 10.0F;
constexpr float DefaultExpressionOutput = 1.0F;

// Compares whole words, including case, and gives the fallback for an unknown or empty one.
std::string_view Translate(std::string_view old, std::span<const Word> words, std::string_view fallback)
{
    for (const auto& word : words)
        if (word.Old == old)
            return word.New;
    return fallback;
}

} // namespace

Json MigrateFirstPerson(const Source& source)
{
    Json annotations = Json::array();
    for (const Json& annotation : ObjectsAt(ObjectAt(source.Vrm0, "firstPerson"), "meshAnnotations")) {
        const int mesh = IndexAt(annotation, "mesh", source.Doc.Meshes.size(), "mesh");
        const auto type = Translate(TextAt(annotation, "firstPersonFlag"), FirstPersonFlags, "auto");
        // A mesh shown by nodes 2 and 5 yields two annotations of the same type; a mesh of -1
        // yields none.
        for (const int node : mesh < 0 ? std::vector<int>{} : NodesShowing(source.Doc, mesh))
            annotations.push_back(Json{{"node", node}, {"type", type}});
    }
    return Json{{"meshAnnotations", annotations}};
}

Json MigrateLookAt(const Source& source)
{
    const Json& firstPerson = ObjectAt(source.Vrm0, "firstPerson");
    // Anything other than this exact word, a missing one included, is taken as bone look-at.
    const bool byExpression = TextAt(firstPerson, "lookAtTypeName") == "BlendShape";
    const float defaultOutput = byExpression ? DefaultExpressionOutput : DefaultBoneOutput;
    Json lookAt = Json::object();
    lookAt["type"] = byExpression ? "expression" : "bone";
    lookAt["offsetFromHeadBone"] = ToArray(FromAuthoringSpace(VectorAt(firstPerson, "firstPersonBoneOffset", {})));
    // A missing curve reads as an empty object, so all four maps are written, with defaults where
    // needed.
    for (const auto& map : RangeMaps) {
        const Json& curve = ObjectAt(firstPerson, map.Old);
        // With expressions a yRange of 2.5 ends up as 1; with bones 2.5 is kept.
        const float output = NumberAt(curve, "yRange", defaultOutput);
        // An expression's weight ends at 1, where 0.x let the curve reach past it.
        lookAt[std::string(map.New)] = Json{{"inputMaxValue", NumberAt(curve, "xRange", DefaultInputRange)},
                                            {"outputScale", byExpression ? std::clamp(output, 0.0F, 1.0F) : output}};
    }
    return lookAt;
}

} // namespace engine::vrm::migration
