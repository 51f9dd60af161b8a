#pragma once

#include "Core/Bytes.h"

#include <optional>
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

/// The first chunk's text when the bytes start like a binary glTF file and that chunk is JSON and fits, else
/// nothing. Version and total length are not looked at: this answers what a file claims to be, not whether it can
/// be imported.
std::optional<std::string_view> PeekGlbJson(ByteView glb);

/// A binary glTF file of the JSON (padded with spaces) and, when not empty, one binary chunk (padded with zeros).
/// Throws `ImportError` when the result would not fit the container's 32-bit lengths.
Bytes WriteGlb(std::string_view json, ByteView bin);

} // namespace engine::gltf
