#pragma once

#include "Gltf/GltfImporter.h"

#include <memory>
#include <string_view>

namespace quamel {

/// The material generator for worlds: every material is imported lit, those that the file marks unlit included,
/// so that a whole world answers the room's lighting and moods alike. A material that the lit converter cannot
/// express becomes the importer's default material under the importer's name for it.
class QuamelForceLitMaterialGenerator : public engine::gltf::MaterialGenerator {
public:
    std::shared_ptr<engine::Material> Get(const engine::gltf::MaterialContext& context, int index) override;
    std::shared_ptr<engine::Material> GetGltfDefault(std::string_view materialName) override;

private:
    engine::gltf::LitPbrConverter _lit;
    engine::gltf::DefaultMaterialConverter _default;
};

} // namespace quamel
