/*
 * Builds a world's materials by trying the lit converter first and taking the default converter's
 * result when that returns null, which also serves requests that carry only a name.
 */
#include "Worlds/QuamelForceLitMaterialGenerator.h"

namespace quamel {

std::shared_ptr<engine::Material> QuamelForceLitMaterialGenerator::Get(const engine::gltf::MaterialContext& context,
                                                                       int index)
{
    if (auto lit = _lit.Convert(context, index))
        return lit;
    return _default.Convert(engine::gltf::DefaultMaterialName(index));
}

std::shared_ptr<engine::Material> QuamelForceLitMaterialGenerator::GetGltfDefault(std::string_view materialName)
{
    return _default.Convert(materialName);
}

} // namespace quamel
