#pragma once

#include "Gltf/GltfImporter.h"
#include "Vrm/ToonMaterialRecord.h"
#include "Vrm/VrmDocument.h"

#include <string_view>

namespace engine::vrm {

/// The colour property of "Engine/Toon" that a material-colour expression changes: "_BaseColor",
/// "_EmissionColor", "_ShadeColor", "_MatcapColor", "_RimColor" or "_OutlineColor". Lit and unlit materials have
/// only the first two.
std::string_view ToonColorProperty(MaterialColorType type);

/// The materials of a VRM 1.0 avatar: VRMC_materials_mtoon onto "Engine/Toon" (lit and shade colours with their
/// shift and toony edge, normal map, emission, rim with its fresnel and lift, matcap, outline, UV animation, the
/// alpha modes and their render queue offset), KHR_materials_unlit onto "Engine/Unlit", everything else through
/// the glTF lit converter. A material whose toon settings are malformed is drawn as its glTF material, with a
/// warning.
class ToonMaterialGenerator : public gltf::MaterialGenerator {
public:
    std::shared_ptr<engine::Material> Get(const gltf::MaterialContext& context, int index) override;
    std::shared_ptr<engine::Material> GetGltfDefault(std::string_view materialName) override;
    std::vector<gltf::TextureUse> TexturesOf(const gltf::Document& document, int index) override;

private:
    gltf::DefaultMaterialGenerator _fallback;
    gltf::LitPbrConverter _lit;
    ToonRecords _records;
};

} // namespace engine::vrm
