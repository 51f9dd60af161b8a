#pragma once

#include "Core/Bytes.h"
#include "Gltf/GlbContainer.h"

#include <nlohmann/json.hpp>

namespace vrm_test {

/// The JSON chunk of a GLB, parsed.
inline nlohmann::json JsonOf(engine::ByteView glb)
{
    return nlohmann::json::parse(engine::gltf::ReadGlbContainer(glb).Json);
}

} // namespace vrm_test
