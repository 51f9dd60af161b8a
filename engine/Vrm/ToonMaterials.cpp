#include "Vrm/ToonMaterials.h"

#include "Core/Log.h"
#include "Gltf/GltfDocument.h"
#include "Render/Material.h"
#include "Vrm/ToonMaterialRecord.h"

#include <algorithm>

namespace engine::vrm {

namespace {

/// The outline's width modes as "_OutlineWidthMode" holds them, by the extension's name.
constexpr std::pair<std::string_view, int> OutlineModes[] = {
    {"none", 0}, {"worldCoordinates", 1}, {"screenCoordinates", 2}};

/// Plain transparent surfaces draw over the depth-writing ones, which draw over everything opaque; the queue offset
/// orders transparent surfaces among themselves, within the range the format allows for each.
constexpr int TransparentWithZWriteQueue = RenderState::QueueTransparent - 499;
constexpr int MaxQueueOffset = 9;

void SetTexture(engine::Material& material, std::string_view property, const gltf::MaterialContext& context,
                const ToonTexture& texture, bool srgb)
{
    if (auto made = context.TextureFor(texture.Index, srgb))
        material.SetTexture(property, std::move(made));
}

void ApplyShading(engine::Material& material, const gltf::MaterialContext& context, const ToonRecord& toon)
{
    material.SetColorLinear("_ShadeColor", glm::vec4(toon.ShadeColor, 1));
    SetTexture(material, "_ShadeMap", context, toon.ShadeMultiplyTexture, true);
    material.SetFloat("_ShadingShift", toon.ShadingShift);
    SetTexture(material, "_ShadingShiftMap", context, toon.ShadingShiftTexture, false);
    material.SetFloat("_ShadingShiftMapScale", toon.ShadingShiftTexture.Scale);
    material.SetFloat("_ShadingToony", toon.ShadingToony);
    material.SetFloat("_GiEqualization", toon.GiEqualization);
}

void ApplyRim(engine::Material& material, const gltf::MaterialContext& context, const ToonRecord& toon)
{
    material.SetColorLinear("_MatcapColor", glm::vec4(toon.MatcapColor, 1));
    SetTexture(material, "_MatcapMap", context, toon.MatcapTexture, true);
    material.SetColorLinear("_RimColor", glm::vec4(toon.RimColor, 1));
    material.SetFloat("_RimFresnelPower", toon.RimFresnelPower);
    material.SetFloat("_RimLift", toon.RimLift);
    material.SetFloat("_RimLightingMix", toon.RimLightingMix);
    SetTexture(material, "_RimMap", context, toon.RimMultiplyTexture, true);
}

void ApplyOutline(engine::Material& material, const gltf::MaterialContext& context, const ToonRecord& toon)
{
    const auto* mode = std::find_if(std::begin(OutlineModes), std::end(OutlineModes),
                                    [&](const auto& entry) { return entry.first == toon.OutlineWidthMode; });
    material.SetFloat("_OutlineWidthMode", mode == std::end(OutlineModes) ? 0.0F : static_cast<float>(mode->second));
    material.SetFloat("_OutlineWidth", toon.OutlineWidth);
    SetTexture(material, "_OutlineWidthMap", context, toon.OutlineWidthMultiplyTexture, false);
    material.SetColorLinear("_OutlineColor", glm::vec4(toon.OutlineColor, 1));
    material.SetFloat("_OutlineLightingMix", toon.OutlineLightingMix);
}

/// The engine's v runs up where glTF's runs down, so the vertical scroll turns round; the rotation's sense is the
/// one 0.x files had in the engine's orientation, which their migration keeps.
void ApplyUvAnimation(engine::Material& material, const gltf::MaterialContext& context, const ToonRecord& toon)
{
    material.SetFloat("_UvAnimScrollX", toon.UvAnimationScrollX);
    material.SetFloat("_UvAnimScrollY", -toon.UvAnimationScrollY);
    material.SetFloat("_UvAnimRotation", toon.UvAnimationRotation);
    SetTexture(material, "_UvAnimMaskMap", context, toon.UvAnimationMaskTexture, false);
}

/// The glTF alpha mode has set the blending; the extension decides whether a blended surface writes depth and where
/// it sorts.
void ApplyQueue(engine::Material& material, const gltf::Material& record, const ToonRecord& toon)
{
    if (record.AlphaMode != gltf::AlphaMode::Blend)
        return;
    if (toon.TransparentWithZWrite) {
        material.SetFloat("_ZWrite", 1);
        material.SetRenderQueue(TransparentWithZWriteQueue + std::clamp(toon.RenderQueueOffset, 0, MaxQueueOffset));
    } else {
        material.SetRenderQueue(RenderState::QueueTransparent + std::clamp(toon.RenderQueueOffset, -MaxQueueOffset, 0));
    }
}

} // namespace

std::shared_ptr<engine::Material> ToonMaterialGenerator::Get(const gltf::MaterialContext& context, int index)
{
    const ToonRecord* toon = nullptr;
    try {
        toon = _records.For(context.Doc(), index);
    } catch (const ToonRecordError& error) {
        Log::Warning("[Vrm] the toon settings of material {}: {}; it is drawn as its glTF material", index,
                     error.what());
    }
    if (!toon)
        return _fallback.Get(context, index);
    auto shader = Shader::Find("Engine/Toon");
    if (!shader) {
        Log::Warning("[Vrm] the shader Engine/Toon is missing");
        return _fallback.Get(context, index);
    }
    const gltf::Material& record = context.Doc().Materials.at(static_cast<std::size_t>(index));
    auto material = std::make_shared<engine::Material>(
        std::move(shader), record.Name.empty() ? gltf::DefaultMaterialName(index) : record.Name);
    _lit.Fill(*material, context, index);
    ApplyShading(*material, context, *toon);
    ApplyRim(*material, context, *toon);
    ApplyOutline(*material, context, *toon);
    ApplyUvAnimation(*material, context, *toon);
    ApplyQueue(*material, record, *toon);
    return material;
}

std::vector<gltf::TextureUse> ToonMaterialGenerator::TexturesOf(const gltf::Document& document, int index)
{
    std::vector<gltf::TextureUse> uses = MaterialGenerator::TexturesOf(document, index);
    const ToonRecord* toon = nullptr;
    try {
        toon = _records.For(document, index);
    } catch (const ToonRecordError&) {
        // `Get` says so, and draws the material as its glTF material, which uses no more than the glTF maps.
    }
    if (!toon)
        return uses;
    uses.insert(uses.end(), {{toon->ShadeMultiplyTexture.Index, true},
                             {toon->ShadingShiftTexture.Index, false},
                             {toon->MatcapTexture.Index, true},
                             {toon->RimMultiplyTexture.Index, true},
                             {toon->OutlineWidthMultiplyTexture.Index, false},
                             {toon->UvAnimationMaskTexture.Index, false}});
    return uses;
}

std::shared_ptr<engine::Material> ToonMaterialGenerator::GetGltfDefault(std::string_view materialName)
{
    return _fallback.GetGltfDefault(materialName);
}

} // namespace engine::vrm
