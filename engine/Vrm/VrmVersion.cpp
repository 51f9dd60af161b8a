/*
 * Searches the JSON chunk as plain text, so a quoted name counts wherever it stands, not only as
 * an extension's key.
 */
#include "Vrm/VrmVersion.h"

#include "Gltf/GlbContainer.h"

namespace engine::vrm {

VrmVersion SniffVrmVersion(ByteView glb)
{
    const auto json = gltf::PeekGlbJson(glb);
    if (!json)
        return VrmVersion::Unknown;
    if (json->find("\"VRMC_vrm\"") != std::string_view::npos)
        return VrmVersion::Vrm10;
    if (json->find("\"VRM\"") != std::string_view::npos)
        return VrmVersion::Vrm0X;
    return VrmVersion::Unknown;
}

} // namespace engine::vrm
