/*
 * Fills the avatar's expression list from the "expressions" object: the presets first, sorted,
 * then the custom ones in file order. Both kinds go through one shared reader, which fills the
 * binds and flags, while the caller sets the preset and the name. Each record carries a label of
 * its place, so a failure says which bind of which expression is wrong. Failures are not caught
 * here, so one bad bind ends the reading of all expressions; an unknown preset, an unknown
 * override word or an empty name costs only a warning.
 */
#include "Vrm/Reading/VrmJson.h"

namespace engine::vrm::reading {

namespace {

constexpr std::pair<std::string_view, ExpressionOverride> Overrides[] = {
    {"none", ExpressionOverride::None}, {"block", ExpressionOverride::Block}, {"blend", ExpressionOverride::Blend}};

// The match is exact and case-sensitive. There is no fallback as there is for the override words:
// a type outside this table fails the bind.
constexpr std::pair<std::string_view, MaterialColorType> ColorTypes[] = {
    {"color", MaterialColorType::Color},           {"emissionColor", MaterialColorType::EmissionColor},
    {"shadeColor", MaterialColorType::ShadeColor}, {"matcapColor", MaterialColorType::MatcapColor},
    {"rimColor", MaterialColorType::RimColor},     {"outlineColor", MaterialColorType::OutlineColor}};

/// The morph targets of the mesh on a node; none for a node without a mesh.
std::optional<std::size_t> TargetCount(const gltf::Document& gltf, int node)
{
    const int mesh = gltf.Nodes[static_cast<std::size_t>(node)].Mesh;
    // No mesh and a mesh without targets stay apart: the first gives nullopt and its own message,
    // the second gives 0, against which every index fails.
    if (mesh < 0)
        return std::nullopt;
    const auto& primitives = gltf.Meshes[static_cast<std::size_t>(mesh)].Primitives;
    // The checked file gives every primitive of a mesh the same targets.
    return primitives.empty() ? 0 : primitives.front().Targets.size();
}

MorphTargetBind ReadMorphBind(const Record& record, const gltf::Document& gltf)
{
    MorphTargetBind bind;
    // The node comes first, since its mesh sets the number of targets that bounds the index below.
    // The range check here is also what lets TargetCount index the node list without one.
    bind.Node = RequiredIndex(record, "node", gltf.Nodes.size(), "node");
    const auto targets = TargetCount(gltf, bind.Node);
    if (!targets)
        gltf::Fail(record.Where(), fmt::format("names node {}, which has no mesh", bind.Node));
    bind.Index = RequiredIndex(record, "index", *targets, "morph target");
    // Absent counts as full weight; 1.5 becomes 1 and -0.2 becomes 0.
    bind.Weight = std::clamp(record.Float("weight", 1), 0.0F, 1.0F);
    return bind;
}

MaterialColorBind ReadColorBind(const Record& record, std::size_t materials)
{
    MaterialColorBind bind;
    bind.Material = RequiredIndex(record, "material", materials, "material");
    // Presence is tested apart from the value, so that a missing type and an unknown one give
    // different messages.
    if (!record.Has("type"))
        gltf::Fail(record.Where(), "has no type");
    const std::string type = record.String("type");
    const auto* found = std::find_if(std::begin(ColorTypes), std::end(ColorTypes),
                                     [&](const auto& entry) { return entry.first == type; });
    if (found == std::end(ColorTypes))
        gltf::Fail(record.Where(), fmt::format("type \"{}\" is not a material colour", type));
    bind.Type = found->second;
    if (!record.Has("targetValue"))
        gltf::Fail(record.Where(), "has no targetValue");
    bind.TargetValue = gltf::VectorOf<4>(record, "targetValue", glm::vec4(0));
    return bind;
}

TextureTransformBind ReadTextureBind(const Record& record, std::size_t materials)
{
    TextureTransformBind bind;
    bind.Material = RequiredIndex(record, "material", materials, "material");
    // The defaults change nothing: a scale of 1 and an offset of 0, so a bind may give just one of
    // the two.
    bind.Scale = gltf::VectorOf<2>(record, "scale", glm::vec2(1));
    bind.Offset = gltf::VectorOf<2>(record, "offset", glm::vec2(0));
    return bind;
}

// Reads one list of binds in file order with the given reader. The limit is checked before the
// reserve, so the file's length cannot ask for more than MaxBindsPerExpression places.
template <class T, class Read>
std::vector<T> ReadBinds(const Record& expression, const char* key, std::string_view singular, Read read)
{
    const Json& array = BoundedArray(expression, key, MaxBindsPerExpression);
    std::vector<T> out;
    out.reserve(array.size());
    // Labels look like "the expression happy morph target bind 2", counted from 0.
    for (std::size_t i = 0; i < array.size(); ++i)
        out.push_back(read(Record(array[i], fmt::format("{} {} {}", expression.Where(), singular, i))));
    return out;
}

Expression ReadExpression(const Record& record, const gltf::Document& gltf)
{
    Expression out;
    out.MorphTargetBinds = ReadBinds<MorphTargetBind>(record, "morphTargetBinds", "morph target bind",
                                                      [&](const Record& r) { return ReadMorphBind(r, gltf); });
    out.MaterialColorBinds =
        ReadBinds<MaterialColorBind>(record, "materialColorBinds", "material colour bind",
                                     [&](const Record& r) { return ReadColorBind(r, gltf.Materials.size()); });
    out.TextureTransformBinds =
        ReadBinds<TextureTransformBind>(record, "textureTransformBinds", "texture transform bind",
                                        [&](const Record& r) { return ReadTextureBind(r, gltf.Materials.size()); });
    out.IsBinary = record.Bool("isBinary", false);
    out.OverrideBlink = WordOf(record, "overrideBlink", Overrides, ExpressionOverride::None);
    out.OverrideLookAt = WordOf(record, "overrideLookAt", Overrides, ExpressionOverride::None);
    out.OverrideMouth = WordOf(record, "overrideMouth", Overrides, ExpressionOverride::None);
    return out;
}

void ReadPresets(const Record& expressions, const gltf::Document& gltf, VrmDocument& out)
{
    const Json* presets = BoundedObject(expressions, "preset", MaxPresetEntries);
    if (!presets)
        return;
    // Listed in preset order whatever the file's order, so that every avatar's keys read alike.
    std::vector<Expression> found;
    for (const auto& [name, value] : presets->items()) {
        const auto preset = ExpressionPresetFromName(name);
        // The name must survive the round trip to the preset and back, so if the lookup takes
        // another spelling, that one is ignored too. This also keeps two keys from becoming the
        // same preset.
        if (!preset || ExpressionPresetName(*preset) != name) {
            Log::Warning("[Vrm] the expressions name a preset \"{}\" that the format does not have; it is ignored",
                         name);
            continue;
        }
        Expression expression = ReadExpression(Record(value, fmt::format("the expression {}", name)), gltf);
        expression.Preset = *preset;
        expression.Name = name;
        found.push_back(std::move(expression));
    }
    // Each preset stands once, since the file names them as keys of one object.
    std::sort(found.begin(), found.end(), [](const Expression& a, const Expression& b) { return a.Preset < b.Preset; });
    for (Expression& expression : found)
        out.Expressions.push_back(std::move(expression));
}

// Custom expressions are neither sorted nor matched against the preset names: one called like a
// preset is kept as Custom.
void ReadCustom(const Record& expressions, const gltf::Document& gltf, VrmDocument& out)
{
    const Json* custom = BoundedObject(expressions, "custom", MaxCustomExpressions);
    if (!custom)
        return;
    for (const auto& [name, value] : custom->items()) {
        if (name.empty()) {
            Log::Warning("[Vrm] a custom expression has no name; it is left out");
            continue;
        }
        Expression expression = ReadExpression(Record(value, fmt::format("the expression {}", name)), gltf);
        expression.Preset = ExpressionPreset::Custom;
        expression.Name = name;
        out.Expressions.push_back(std::move(expression));
    }
}

} // namespace

void ReadExpressions(const Record& vrm, const gltf::Document& gltf, VrmDocument& out)
{
    // An avatar without expressions is no error; the list stays as it came.
    const Json* expressions = vrm.Object("expressions");
    if (!expressions)
        return;
    const Record record(*expressions, "the expressions");
    ReadPresets(record, gltf, out);
    ReadCustom(record, gltf, out);
}

} // namespace engine::vrm::reading
