/*
 * Converts the blend shape groups of a VRM 0.x file into the expressions object of 1.0, split into
 * "preset" and "custom". Each group goes through `MigrateGroup`, which turns its mesh binds into
 * morph target binds by node and its material values into colour or texture transform binds by
 * material index. Binds that resolve to nothing are dropped, while the group itself is kept.
 */
#include "Vrm/Migration/MeshNodes.h"
#include "Vrm/Migration/Steps.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace engine::vrm::migration {

namespace {

struct Preset {
    std::string_view Old;
    std::string_view New;
};

// Pairs with equal names are needed too: a group whose preset is not found here becomes a custom
// expression. Names match exactly.
constexpr std::array Presets{
    Preset{"a", "aa"},
    Preset{"i", "ih"},
    Preset{"u", "ou"},
    Preset{"e", "ee"},
    Preset{"o", "oh"},
    Preset{"blink", "blink"},
    Preset{"blink_l", "blinkLeft"},
    Preset{"blink_r", "blinkRight"},
    Preset{"joy", "happy"},
    Preset{"angry", "angry"},
    Preset{"sorrow", "sad"},
    Preset{"fun", "relaxed"},
    Preset{"lookup", "lookUp"},
    Preset{"lookdown", "lookDown"},
    Preset{"lookleft", "lookLeft"},
    Preset{"lookright", "lookRight"},
    Preset{"neutral", "neutral"},
};

/// The colour properties of the 0.x material that 1.0 can bind, by their 1.0 name.
struct ColorProperty {
    std::string_view Old;
    std::string_view New;
};

constexpr std::array ColorProperties{
    ColorProperty{"_Color", "color"},
    ColorProperty{"_EmissionColor", "emissionColor"},
    ColorProperty{"_ShadeColor", "shadeColor"},
    ColorProperty{"_RimColor", "rimColor"},
    ColorProperty{"_OutlineColor", "outlineColor"},
};

// 0.x weights run from 0 to 100, those of 1.0 from 0 to 1.
constexpr float OldWeightScale = 100.0F;

std::string_view PresetFor(std::string_view old)
{
    for (const auto& preset : Presets)
        if (preset.Old == old)
            return preset.New;
    return {};
}

std::string_view ColorFor(std::string_view old)
{
    for (const auto& property : ColorProperties)
        if (property.Old == old)
            return property.New;
    return {};
}

// 0.x binds a material by name and 1.0 by index. The first of several equal names wins; -1 means
// none.
int MaterialNamed(const Source& source, std::string_view name)
{
    const auto& materials = source.Doc.Materials;
    const auto found = std::find_if(materials.begin(), materials.end(), [&](const auto& m) { return m.Name == name; });
    return found == materials.end() ? -1 : static_cast<int>(found - materials.begin());
}

// The first primitive speaks for the mesh, since glTF requires the same number of morph targets on
// all of a mesh's primitives.
std::size_t TargetCount(const gltf::Mesh& mesh)
{
    return mesh.Primitives.empty() ? 0 : mesh.Primitives.front().Targets.size();
}

void AddMorphBinds(const Source& source, const Json& bind, Json& out)
{
    // The mesh index has to be checked before it is used to look up the target count.
    const int mesh = IndexAt(bind, "mesh", source.Doc.Meshes.size(), "mesh");
    if (mesh < 0)
        return;
    const int target = IndexAt(bind, "index", TargetCount(source.Doc.Meshes[static_cast<std::size_t>(mesh)]),
                               fmt::format("morph target of mesh {}", mesh));
    if (target < 0)
        return;
    // An old weight of 50 becomes 0.5, and 150 is held to 1.
    const float weight = std::clamp(NumberAt(bind, "weight", OldWeightScale) / OldWeightScale, 0.0F, 1.0F);
    // The old bind names a mesh, the new one a node, so a mesh shown by several nodes yields a
    // bind for each.
    for (const int node : NodesShowing(source.Doc, mesh))
        out["morphTargetBinds"].push_back(Json{{"node", node}, {"index", target}, {"weight", weight}});
}

/// A texture's scale and offset as 0.x gives them (v up from the bottom) into glTF's (v down from the top).
Json TextureTransformBind(int material, const Json& value)
{
    const float scaleU = value[0].get<float>();
    const float scaleV = value[1].get<float>();
    const float offsetU = value[2].get<float>();
    // Flipping v on both sides of `scale * v + offset` gives this offset: scale 0.5 and offset
    // 0.25 become 1 - 0.5 - 0.25 = 0.25, while scale 1 and offset 0 stay at 0.
    const float offsetV = 1.0F - scaleV - value[3].get<float>();
    return Json{{"material", material}, {"scale", {scaleU, scaleV}}, {"offset", {offsetU, offsetV}}};
}

void AddMaterialBind(const Source& source, const Json& value, Json& out)
{
    const int material = MaterialNamed(source, TextAt(value, "materialName"));
    // Four numbers are required before any is read, for colours as well, though a colour bind
    // keeps only the first three and drops alpha.
    const Json& target = ArrayAt(value, "targetValue");
    if (material < 0 || target.size() < 4
        || !std::all_of(target.begin(), target.end(), [](const Json& n) { return n.is_number(); }))
        return;
    const std::string property = TextAt(value, "propertyName");
    if (property == "_MainTex_ST") {
        out["textureTransformBinds"].push_back(TextureTransformBind(material, target));
        return;
    }
    // A property without a 1.0 name is left out.
    if (const auto type = ColorFor(property); !type.empty())
        out["materialColorBinds"].push_back(
            Json{{"material", material}, {"type", type}, {"targetValue", {target[0], target[1], target[2]}}});
}

Json MigrateGroup(const Source& source, const Json& group)
{
    Json out = Json::object();
    out["isBinary"] = FlagAt(group, "isBinary", false);
    for (const Json& bind : ObjectsAt(group, "binds"))
        AddMorphBinds(source, bind, out);
    for (const Json& value : ObjectsAt(group, "materialValues"))
        AddMaterialBind(source, value, out);
    return out;
}

/// A custom expression's name that no other expression has yet.
std::string UniqueName(const Json& expressions, std::string name)
{
    if (name.empty())
        name = "expression";
    // Checks the names taken so far in both objects: a second "smile" becomes "smile_2", a third
    // "smile_3".
    std::string candidate = name;
    for (int suffix = 2; expressions["preset"].contains(candidate) || expressions["custom"].contains(candidate);
         ++suffix)
        candidate = fmt::format("{}_{}", name, suffix);
    return candidate;
}

} // namespace

Json MigrateExpressions(const Source& source)
{
    // Both objects must exist from the start, because `UniqueName` reads them through a const
    // reference, which cannot add a missing key.
    Json expressions{{"preset", Json::object()}, {"custom", Json::object()}};
    for (const Json& group : ObjectsAt(ObjectAt(source.Vrm0, "blendShapeMaster"), "blendShapeGroups")) {
        // The view points at a literal in `Presets`, not at the temporary string from `TextAt`, so
        // it stays valid below.
        const std::string_view preset = PresetFor(TextAt(group, "presetName"));
        // A second group of the same preset survives under its own name.
        if (!preset.empty() && !expressions["preset"].contains(preset)) {
            expressions["preset"][std::string(preset)] = MigrateGroup(source, group);
            continue;
        }
        // Groups with an unknown or empty preset name arrive here as well as repeated presets.
        const std::string name = UniqueName(expressions, TextAt(group, "name"));
        expressions["custom"][name] = MigrateGroup(source, group);
    }
    return expressions;
}

} // namespace engine::vrm::migration
