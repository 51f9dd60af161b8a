/*
 * Reads the punctual lights out of a binary glTF file and adds matching engine lights to the
 * objects already imported from it. ImportLights takes the JSON chunk, looks for the extension
 * name before parsing, pairs file nodes with imported objects by index, and has TryAttach convert
 * the light that a node refers to. Range stretching comes last, because it finds the lamps through
 * the root and so needs them attached. No state is kept between calls, and a second run over the
 * same instance would add the lights and stretch the ranges again.
 */
#include "Worlds/GlbLightImporter.h"

#include "Core/Log.h"
#include "Gltf/GltfImporter.h"
#include "Render/Color.h"
#include "Render/Light.h"
#include "Render/Renderer.h"
#include "Scene/Object.h"
#include "Worlds/GlbFile.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace quamel {

namespace {

constexpr const char* Extension = "KHR_lights_punctual";
constexpr const char* Tag = "[GlbLightImporter]";
constexpr glb::ContainerChecks LightChecks{20, glb::BinChunk::Ignored};

/// A spot light without its cone record: a one-radian half angle.
constexpr float SpotAngleWithoutCone = 57.29578F;
constexpr float MinSpotAngle = 1;
constexpr float MaxSpotAngle = 179;
/// The inner cone stays this far inside the outer one, so that the edge still fades.
constexpr float InnerConeMargin = 0.5F;
constexpr float MinRange = 1;

/// A world this wide (its bounds' diagonal, in metres) keeps its lamp ranges.
constexpr float RoomDiagonal = 20;
constexpr float MinWorldDiagonal = 0.1F;
constexpr float MinRangeFactor = 1.05F;
constexpr float MinRangeGain = 0.01F;

struct NodeLight {
    int light = -1;
    ENGINE_RECORD(NodeLight, light)
};
struct NodeExtensions {
    std::optional<NodeLight> KHR_lights_punctual;
    ENGINE_RECORD(NodeExtensions, KHR_lights_punctual)
};
struct NodeRecord {
    std::string name;
    std::optional<NodeExtensions> extensions;
    ENGINE_RECORD(NodeRecord, name, extensions)

    int Light() const
    {
        return extensions && extensions->KHR_lights_punctual ? extensions->KHR_lights_punctual->light : -1;
    }
};
struct LightList {
    std::vector<GlbLightImporter::LightRecord> lights;
    ENGINE_RECORD(LightList, lights)
};
struct RootExtensions {
    std::optional<LightList> KHR_lights_punctual;
    ENGINE_RECORD(RootExtensions, KHR_lights_punctual)
};
struct LightDocument {
    std::optional<std::vector<NodeRecord>> nodes;
    std::optional<RootExtensions> extensions;
    ENGINE_RECORD(LightDocument, nodes, extensions)

    const std::vector<GlbLightImporter::LightRecord>* Lights() const
    {
        // Points into this document, so it is valid only while the document lives; nullptr means
        // that the extension block is absent.
        return extensions && extensions->KHR_lights_punctual ? &extensions->KHR_lights_punctual->lights : nullptr;
    }
};

std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, so each character goes through
    // unsigned char first.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

float Degrees(float radians)
{
    return radians * 180.0F / glm::pi<float>();
}

void SetSpotCone(engine::Light& engineLight, const GlbLightImporter::LightRecord& light)
{
    // glTF gives half angles in radians, while SpotAngle takes the full angle in degrees: the
    // default 0.785 doubles to 1.571, which is 90 degrees.
    const float outer = light.spot ? Degrees(light.spot->outerConeAngle * 2) : SpotAngleWithoutCone;
    engineLight.SpotAngle = std::clamp(outer, MinSpotAngle, MaxSpotAngle);
    const float inner = light.spot ? Degrees(light.spot->innerConeAngle * 2) : 0;
    // The outer angle is at least 1, so the upper bound here is at least 0.5 and stays above the
    // lower one, as std::clamp requires. With both angles at 90, the inner one becomes 89.5.
    engineLight.InnerSpotAngle = std::clamp(inner, 0.0F, engineLight.SpotAngle - InnerConeMargin);
}

/// The light list and the node records, when the file has both.
void AttachToNodes(const LightDocument& document, const engine::gltf::ImportedInstance& instance,
                   GlbLightImporter::ImportResult& result)
{
    const auto* lights = document.Lights();
    if (!lights || lights->empty() || !document.nodes)
        return;
    // Node k of the file is taken to be object k of the instance; the shorter list ends the
    // pairing, and nodes past it are not counted as skipped.
    const std::size_t count = std::min(document.nodes->size(), instance.Nodes.size());
    for (std::size_t k = 0; k < count; ++k) {
        const int index = (*document.nodes)[k].Light();
        // A node without a light, or with an index outside the list, is passed over without
        // counting as skipped.
        if (index < 0 || static_cast<std::size_t>(index) >= lights->size())
            continue;
        engine::Object* node = instance.Nodes[k].Get();
        if (node && GlbLightImporter::TryAttach(node->Transform, (*lights)[static_cast<std::size_t>(index)]))
            ++result.LightsImported;
        else
            ++result.LightsSkipped;
    }
}

} // namespace

std::optional<std::string_view> GlbLightImporter::ExtractGlbJson(engine::ByteView glbBytes)
{
    const auto chunks = glb::ReadChunks(glbBytes, LightChecks);
    if (!chunks)
        return std::nullopt;
    return chunks->Json;
}

GlbLightImporter::ImportResult GlbLightImporter::ImportLights(engine::ByteView glbBytes,
                                                              const engine::gltf::ImportedInstance& instance)
{
    ImportResult result;
    if (glbBytes.size() < LightChecks.MinimumSize || !instance.Root)
        return result;
    const auto json = ExtractGlbJson(glbBytes);
    if (!json || json->find(Extension) == std::string_view::npos)
        return result;
    // Set before parsing, so it stays true when the JSON mentions the extension but then fails to
    // parse.
    result.DeclaresKhrLights = true;

    const auto document = glb::ReadJson<LightDocument>(*json, Tag);
    if (!document)
        return result;
    AttachToNodes(*document, instance, result);

    const auto* lights = document->Lights();
    engine::Log::Info("{} KHR_lights_punctual: defined={} attached={} skipped={} (scene has {} runtime light(s) now).",
                      Tag, lights ? lights->size() : 0, result.LightsImported, result.LightsSkipped,
                      result.LightsImported);
    ScaleLampRangesByWorldBounds(instance);
    return result;
}

bool GlbLightImporter::TryAttach(engine::Transform& transform, const LightRecord& light)
{
    // The type is settled before the component is added, so an unknown one leaves the object as it
    // was.
    const std::string type = Lower(light.type);
    engine::LightType kind{};
    if (type == "directional")
        kind = engine::LightType::Directional;
    else if (type == "point")
        kind = engine::LightType::Point;
    else if (type == "spot")
        kind = engine::LightType::Spot;
    else
        return false;

    // Imported worlds have z negated, which turns the node's glTF -z, where its light shines, into our +z.
    auto& engineLight = transform.Owner().AddComponent<engine::Light>();
    engineLight.Type = kind;
    engineLight.Shadows = engine::LightShadows::None;
    // A colour with fewer than three values leaves the new component's own colour in place; glTF
    // light colours are linear, hence the conversion.
    if (light.color.size() >= 3)
        engineLight.Color = engine::Color::ToSrgb(glm::vec4(light.color[0], light.color[1], light.color[2], 1));
    if (kind == engine::LightType::Directional) {
        engineLight.Intensity = ConvertDirectionalIntensity(light.intensity);
        return true;
    }
    engineLight.Range = ResolveRange(light.range);
    engineLight.Intensity = ConvertPositionalIntensity(light.intensity);
    if (kind == engine::LightType::Spot)
        SetSpotCone(engineLight, light);
    return true;
}

float GlbLightImporter::ResolveRange(float range)
{
    // The negated comparison also sends NaN to the default. A range of 0.4 becomes 1, and 50
    // becomes 30.
    if (!(range > 0))
        return DefaultRange;
    return std::clamp(range, MinRange, MaxRange);
}

float GlbLightImporter::ConvertPositionalIntensity(float intensity)
{
    constexpr float ReferenceCandela = 1000;
    if (!(intensity > 0))
        return 0;
    // 10000 candela gives 3 × log10(10) = 3. At 1000 the logarithm is 0 and the floor of 0.3
    // applies, so a lit lamp does not drop to nothing; the cap of 8 is reached near 464000.
    return std::clamp(3 * std::log10(intensity / ReferenceCandela), 0.3F, 8.0F);
}

float GlbLightImporter::ConvertDirectionalIntensity(float intensity)
{
    constexpr float ReferenceLux = 10;
    if (!(intensity > 0))
        return 0;
    // 100 lux gives 2, 10 lux or less gives the floor of 0.2, and the cap of 3 is reached near 316
    // lux.
    return std::clamp(2 * std::log10(intensity / ReferenceLux), 0.2F, 3.0F);
}

void GlbLightImporter::ScaleLampRangesByWorldBounds(const engine::gltf::ImportedInstance& instance)
{
    engine::Object* root = instance.Root.Get();
    if (!root)
        return;
    std::vector<engine::Renderer*> renderers;
    root->GetComponentsInChildren<engine::Renderer>(renderers);
    if (renderers.empty())
        return;
    engine::Bounds bounds = renderers.front()->WorldBounds();
    for (const engine::Renderer* renderer : renderers)
        bounds.Encapsulate(renderer->WorldBounds());

    const float diagonal = glm::length(bounds.Size());
    if (!(diagonal > MinWorldDiagonal))
        return;
    // A diagonal of 80 m gives sqrt(4) = 2, so a 10 m lamp reaches 20 m and a 20 m lamp stops at
    // 30. Worlds up to about 22 m fall under the 1.05 threshold and stay as they are.
    const float factor = std::sqrt(diagonal / RoomDiagonal);
    if (factor <= MinRangeFactor)
        return;

    std::vector<engine::Light*> lights;
    root->GetComponentsInChildren<engine::Light>(lights, true);
    int scaled = 0;
    for (engine::Light* light : lights) {
        if (light->Type == engine::LightType::Directional)
            continue;
        const float range = std::min(factor * light->Range, MaxRange);
        // Only a longer range is written: a lamp already at MaxRange gains nothing and is not
        // counted, and one beyond it is not shortened.
        if (range > light->Range + MinRangeGain) {
            light->Range = range;
            ++scaled;
        }
    }
    if (scaled > 0)
        engine::Log::Info("{} world diagonal={:.1f}m → scaled {} point/spot lamp range(s) by ×{:.2f}.", Tag, diagonal,
                          scaled, factor);
}

} // namespace quamel
