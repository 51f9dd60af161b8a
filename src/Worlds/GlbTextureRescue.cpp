/*
 * Finds imported materials that lack a base texture although the file gives them one, and binds
 * the picture decoded from the file's own bytes. Rescue builds a table from material name to image
 * index, walks the materials under the world root, and for each gap fetches the bytes, decodes
 * them and hands the texture to SetBaseTexture. A picture that cannot be read drops only that one
 * material. The cut-out state is written through GlbTransparency, whose Apply writes the same
 * state, so whichever runs last on a material decides its surface set-up.
 */
#include "Worlds/GlbTextureRescue.h"

#include "Core/Log.h"
#include "Render/Image.h"
#include "Render/Material.h"
#include "Render/Texture.h"
#include "Worlds/GlbFile.h"
#include "Worlds/GlbTransparency.h"
#include "Worlds/WorldRenderers.h"

#include <fmt/format.h>

#include <unordered_set>

namespace quamel {

namespace {

constexpr const char* Tag = "[GlbTextureRescue]";
// 28 bytes are the 20 before the JSON text plus the 8-byte header of the binary chunk.
constexpr glb::ContainerChecks RescueChecks{28, glb::BinChunk::Required};
constexpr const char* TextureNamePrefix = "QUAMEL_TexRescue_";

/// The image of a named material's base-colour texture; the texture index is in the list, the image may not be.
using Candidates = std::map<std::string, int>;

Candidates FindCandidates(const glb::MaterialImages& document)
{
    Candidates candidates;
    for (const auto& [name, record] : document.NamedMaterials()) {
        const int texture = record->BaseColorTexture();
        if (texture >= 0 && static_cast<std::size_t>(texture) < document.textures.size())
            candidates.insert_or_assign(name, document.BaseColorImage(*record));
    }
    return candidates;
}

std::shared_ptr<engine::Texture> DecodeRescued(engine::ByteView bytes, const std::string& materialName)
{
    try {
        auto texture = engine::Image::DecodeTexture(bytes, true, true);
        texture->Name = TextureNamePrefix + materialName;
        // Repeat is glTF's default wrap mode; the file's sampler records are not read.
        texture->Wrap = engine::WrapMode::Repeat;
        texture->Filter = engine::FilterMode::Bilinear;
        return texture;
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

GlbTextureRescue::RescueResult GlbTextureRescue::Rescue(engine::ByteView glbBytes, engine::Object& worldRoot)
{
    RescueResult result;
    const auto chunks = glb::ReadChunks(glbBytes, RescueChecks);
    if (!chunks)
        return result;
    const auto document = glb::ReadJson<glb::MaterialImages>(chunks->Json, Tag);
    if (!document || !document->materials)
        return result;
    const Candidates candidates = FindCandidates(*document);
    if (candidates.empty())
        return result;

    std::unordered_set<engine::Renderer*> changed;
    for (const auto& [renderer, material] : DistinctMaterialsUnder(worldRoot)) {
        const auto candidate = candidates.find(material->Name);
        if (HasBaseTexture(*material) || candidate == candidates.end())
            continue;
        // An image index of -1 or a bad byte range gives nothing here, and the material is passed
        // over without counting as skipped.
        const auto bytes = document->ImageBytes(candidate->second, glbBytes, chunks->BinStart);
        if (!bytes)
            continue;
        auto texture = DecodeRescued(*bytes, material->Name);
        if (!texture || !SetBaseTexture(*material, texture)) {
            ++result.Skipped;
            continue;
        }
        ++result.Rescued;
        result.RescuedNames.push_back(material->Name);
        changed.insert(renderer);
    }
    // The set holds each renderer once, so its list is assigned back a single time even when
    // several of its materials were rescued.
    for (engine::Renderer* renderer : changed)
        renderer->Materials = std::vector(renderer->Materials);

    if (result.Rescued > 0)
        engine::Log::Info("{} rescued {} missing texture binding(s): {}", Tag, result.Rescued,
                          fmt::join(result.RescuedNames, ", "));
    else
        engine::Log::Info("{} no rescue needed ({} candidate materials checked).", Tag, candidates.size());
    return result;
}

bool GlbTextureRescue::HasBaseTexture(const engine::Material& material)
{
    // A filled slot of either kind counts, so a material with only its legacy texture is left
    // alone.
    return (material.HasProperty(GlbTransparency::UrpBaseMap) && material.GetTexture(GlbTransparency::UrpBaseMap))
           || (material.HasProperty(GlbTransparency::LegacyMainTex)
               && material.GetTexture(GlbTransparency::LegacyMainTex));
}

bool GlbTextureRescue::SetBaseTexture(engine::Material& material, const std::shared_ptr<engine::Texture>& texture)
{
    if (material.HasProperty(GlbTransparency::UrpBaseMap)) {
        material.SetTexture(GlbTransparency::UrpBaseMap, texture);
        if (material.HasProperty(GlbTransparency::UrpBaseColor)) {
            // The base colour tints the picture, so red, green and blue go to 1 while alpha stays:
            // (0.2, 0.5, 0.1, 0.8) becomes (1, 1, 1, 0.8).
            const float alpha = material.GetColorLinear(GlbTransparency::UrpBaseColor).a;
            material.SetColorLinear(GlbTransparency::UrpBaseColor, glm::vec4(1, 1, 1, alpha));
        }
        ConfigureCutoutForFoliage(material);
        return true;
    }
    // The legacy slot is used only when there is no base map, and gets the texture without a tint
    // or cut-out change.
    if (material.HasProperty(GlbTransparency::LegacyMainTex)) {
        material.SetTexture(GlbTransparency::LegacyMainTex, texture);
        return true;
    }
    return false;
}

void GlbTextureRescue::ConfigureCutoutForFoliage(engine::Material& material)
{
    GlbTransparency::SurfaceSetup cutout;
    cutout.AlphaClip = 1;
    cutout.Cutoff = 0.5F;
    cutout.Cull = 0;
    cutout.AlphaTest = true;
    cutout.Queue = engine::RenderState::QueueAlphaTest;
    GlbTransparency::ApplySetup(material, cutout);
}

} // namespace quamel
