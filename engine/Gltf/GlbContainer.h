#pragma once

#include "Core/Bytes.h"

#include <string_view>

namespace engine::gltf {

/// The two chunks of a binary glTF file, pointing into its bytes.
struct GlbChunks {
    std::string_view Json;
    ByteView Bin;
    bool HasBin = false;
};

/// Reads the container of a binary glTF file: header, the JSON chunk and the first binary chunk; chunks of other
/// types are skipped. Lengths are checked against the file, and chunks that are not padded to 4 bytes, as some
/// exporters write them, are accepted. Throws `ImportError`.
GlbChunks ReadGlbContainer(ByteView glb);

} // namespace engine::gltf
