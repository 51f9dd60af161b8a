/*
 * Turns glTF material records into engine materials by setting shader properties, keywords and
 * render state by name. The default generator tries the unlit conversion for records marked unlit,
 * then the lit converter, then the plain default, and takes the first result that is not null. Lit
 * and unlit materials share one step for base colour, alpha and sides; the lit path adds its own
 * maps to that. The list that `TexturesOf` gives ahead must agree with these steps in texture
 * index and colour space, or pictures are decoded late.
 */
#include "Core/Log.h"
#include "Gltf/GltfDocument.h"
#include "Gltf/GltfImporter.h"
#include "Gltf/SpaceConversion.h"
#include "Render/Material.h"
#include "Render/Shader.h"

#include <fmt/format.h>

#include <cmath>

namespace engine::gltf {

namespace {

// Throws `std::out_of_range` for an index outside the list; -1 is caught too, as the cast makes it
// a huge number.
const Material& RecordOf(const MaterialContext& context, int index)
{
    return context.Doc().Materials.at(static_cast<std::size_t>(index));
}

// Null when the shader cannot be found, which the converters pass on so that the generator can try
// its next choice.
std::shared_ptr<engine::Material> NewMaterial(std::string_view shader, std::string name)
{
    auto found = Shader::Find(shader);
    if (!found) {
        Log::Warning("[Gltf] the shader {} is missing", shader);
        return nullptr;
    }
    return std::make_shared<engine::Material>(std::move(found), std::move(name));
}

std::string NameOf(const Material& record, int index)
{
    return record.Name.empty() ? DefaultMaterialName(index) : record.Name;
}

/// The affine map of glTF texture coordinates through the transform, taken into the engine's (v up): the columns of
/// its 2 x 2 part and its offset.
void ApplyTextureTransform(engine::Material& material, const TextureTransform& transform)
{
    const float c = std::cos(transform.Rotation);
    const float s = std::sin(transform.Rotation);
    // glTF: uv' = T * R * S * uv, with R = [c s; -s c] as the extension writes it, in coordinates whose v runs down.
    const glm::mat2 rs = glm::mat2(glm::vec2(c, -s), glm::vec2(s, c))
                         * glm::mat2(glm::vec2(transform.Scale.x, 0), glm::vec2(0, transform.Scale.y));
    // In the engine's coordinates e = F(g), with F(u, v) = (u, 1 - v): e' = F(M * F(e)) = D * M * D * e + offset.
    const glm::mat2 flip(glm::vec2(1, 0), glm::vec2(0, -1));
    // The two flips keep the scale and change the sign of the off-diagonal terms, so a rotation
    // turns the other way once v runs up.
    const glm::mat2 linear = flip * rs * flip;
    // The flip's constant part ends up in the offset. With scale (1, 0.5), offset (0, 0.25) and no
    // rotation, (0, 0.5) + (0, 0.25) gives v 0.75, which flips to 0.25.
    const glm::vec2 offset = SpaceConversion::Uv(rs * glm::vec2(0, 1) + transform.Offset);
    // The scale half stays at one because the matrix set next already contains the scale.
    material.SetVector("_BaseMap_ST", glm::vec4(1, 1, offset));
    material.SetVector("_BaseMap_Rotation", glm::vec4(linear[0], linear[1]));
}

void ApplyAlphaMode(engine::Material& material, const Material& record)
{
    switch (record.AlphaMode) {
    // Nothing is reset, so a material handed to `Fill` with clip or blend state of its own keeps
    // it.
    case AlphaMode::Opaque:
        break;
    case AlphaMode::Mask:
        material.SetFloat("_AlphaClip", 1);
        material.SetFloat("_Cutoff", record.AlphaCutoff);
        material.EnableKeyword("_ALPHATEST_ON");
        material.SetOverrideTag("RenderType", "TransparentCutout");
        material.SetRenderQueue(RenderState::QueueAlphaTest);
        break;
    case AlphaMode::Blend:
        material.SetFloat("_Surface", 1);
        material.SetFloat("_SrcBlend", RenderState::BlendSrcAlpha);
        material.SetFloat("_DstBlend", RenderState::BlendOneMinusSrcAlpha);
        // A blended surface must not hide what is drawn behind it later, so depth writing goes off
        // here and the depth-only pass below.
        material.SetFloat("_ZWrite", 0);
        material.EnableKeyword("_SURFACE_TYPE_TRANSPARENT");
        material.SetShaderPassEnabled("DepthOnly", false);
        material.SetOverrideTag("RenderType", "Transparent");
        material.SetRenderQueue(RenderState::QueueTransparent);
        break;
    }
    if (record.DoubleSided)
        material.SetFloat("_Cull", RenderState::CullOff);
}

/// What lit and unlit materials share: base colour and map, their transform, alpha and sides.
void ApplySurface(engine::Material& material, const MaterialContext& context, const Material& record)
{
    material.SetColorLinear("_BaseColor", record.BaseColor);
    // An index of -1 gives no texture; the property is then left alone and the colour factor set
    // above stands by itself.
    if (auto texture = context.TextureFor(record.BaseColorTexture.Index, true))
        material.SetTexture("_BaseMap", std::move(texture));
    if (record.BaseColorTexture.Transform)
        ApplyTextureTransform(material, *record.BaseColorTexture.Transform);
    ApplyAlphaMode(material, record);
}

void ApplyLitMaps(engine::Material& material, const MaterialContext& context, const Material& record)
{
    material.SetFloat("_Metallic", record.Metallic);
    // Smoothness is roughness reversed: a roughness of 0.25 gives 0.75, and the record's default
    // of 1 gives 0.
    material.SetFloat("_Smoothness", 1.0F - record.Roughness);
    if (auto texture = context.TextureFor(record.MetallicRoughnessTexture.Index, false))
        material.SetTexture("_MetallicGlossMap", std::move(texture));
    if (auto texture = context.TextureFor(record.NormalTexture.Index, false)) {
        material.SetTexture("_BumpMap", std::move(texture));
        material.SetFloat("_BumpScale", record.NormalTexture.Scale);
    }
    if (auto texture = context.TextureFor(record.OcclusionTexture.Index, false)) {
        material.SetTexture("_OcclusionMap", std::move(texture));
        material.SetFloat("_OcclusionStrength", record.OcclusionTexture.Scale);
        // A flag, not the set's number: 1 for the second UV set, otherwise 0.
        material.SetFloat("_OcclusionUV", record.OcclusionTexture.TexCoord == 1 ? 1.0F : 0.0F);
    }
    // The strength is multiplied into the linear colour, which may then exceed one: (1, 0.5, 0) at
    // strength 4 becomes (4, 2, 0).
    material.SetColorLinear("_EmissionColor", glm::vec4(record.Emissive * record.EmissiveStrength, 1));
    if (auto texture = context.TextureFor(record.EmissiveTexture.Index, true))
        material.SetTexture("_EmissionMap", std::move(texture));
}

std::shared_ptr<engine::Material> ConvertUnlit(const MaterialContext& context, int index)
{
    const Material& record = RecordOf(context, index);
    auto material = NewMaterial("Engine/Unlit", NameOf(record, index));
    if (material)
        ApplySurface(*material, context, record);
    return material;
}

} // namespace

// Maps that the material lacks are listed with index -1, and a texture that serves both occlusion
// and metallic-roughness appears twice, so readers of the list must cope with both.
std::vector<TextureUse> MaterialGenerator::TexturesOf(const Document& document, int index)
{
    const Material& material = document.Materials.at(static_cast<std::size_t>(index));
    return {{material.BaseColorTexture.Index, true},
            {material.EmissiveTexture.Index, true},
            {material.MetallicRoughnessTexture.Index, false},
            {material.NormalTexture.Index, false},
            {material.OcclusionTexture.Index, false}};
}

// Numbers count from zero as in the file: the third material, if unnamed, becomes "Material 2".
std::string DefaultMaterialName(int index)
{
    return index < 0 ? std::string("Default Material") : fmt::format("Material {}", index);
}

std::shared_ptr<engine::Material> LitPbrConverter::Convert(const MaterialContext& context, int index) const
{
    const Material& record = RecordOf(context, index);
    auto material = NewMaterial("Engine/Lit", NameOf(record, index));
    if (material)
        Fill(*material, context, index);
    return material;
}

// Sets values on the material it is given and leaves its name and shader as they are. The two
// steps write different properties, so neither overwrites the other.
void LitPbrConverter::Fill(engine::Material& material, const MaterialContext& context, int index) const
{
    const Material& record = RecordOf(context, index);
    ApplySurface(material, context, record);
    ApplyLitMaps(material, context, record);
}

std::shared_ptr<engine::Material> DefaultMaterialConverter::Convert(std::string_view materialName) const
{
    // glTF's default material is white with metal and roughness at one; without metal it reads as plain grey under
    // any light, where full metal would show only the reflections of a room that has none.
    auto material = NewMaterial("Engine/Lit", std::string(materialName));
    if (!material)
        return nullptr;
    material->SetColorLinear("_BaseColor", glm::vec4(1));
    material->SetFloat("_Metallic", 0);
    // Zero smoothness is glTF's default roughness of one.
    material->SetFloat("_Smoothness", 0);
    return material;
}

std::shared_ptr<engine::Material> DefaultMaterialGenerator::Get(const MaterialContext& context, int index)
{
    if (RecordOf(context, index).Unlit)
        if (auto unlit = ConvertUnlit(context, index))
            return unlit;
    if (auto lit = _lit.Convert(context, index))
        return lit;
    // Keeps the file material's name. This looks up the same shader as the lit converter, so it
    // also gives null while that shader cannot be found.
    return _default.Convert(NameOf(RecordOf(context, index), index));
}

std::shared_ptr<engine::Material> DefaultMaterialGenerator::GetGltfDefault(std::string_view materialName)
{
    return _default.Convert(materialName);
}

} // namespace engine::gltf
