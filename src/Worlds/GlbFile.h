#pragma once

#include "Core/Bytes.h"
#include "Core/Json.h"
#include "Core/Log.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quamel::glb {

/// What a reader of the file's binary chunk needs of it.
enum class BinChunk {
    /// Not read at all.
    Ignored,
    /// Must follow the JSON whole, or the file is refused.
    Required,
    /// Used when it is there; without it, buffer views count from the start of the file.
    Optional,
};

/// How strictly a pass reads the container: the smallest file it takes and what it needs of the binary chunk.
struct ContainerChecks {
    std::size_t MinimumSize = 20;
    BinChunk Bin = BinChunk::Ignored;
};

/// The file's own chunks, as views into its bytes.
struct Chunks {
    std::string_view Json;
    /// Where the binary chunk's data starts in the file (0 without one, for `BinChunk::Optional`).
    std::size_t BinStart = 0;
};

/// The JSON and binary chunks of a binary glTF file, or none when the header, the chunk types or the lengths do
/// not hold up. The JSON always lies inside the file, whatever its length field claims.
std::optional<Chunks> ReadChunks(engine::ByteView file, ContainerChecks checks);

/// The JSON read into a record; none, with the warning "<tag> JSON parse failed: <reason>", when it is not JSON
/// or does not fit the record.
template <class Root>
std::optional<Root> ReadJson(std::string_view json, std::string_view tag)
{
    try {
        return engine::json::Read<Root>(json).value_or(Root{});
    } catch (const std::exception& error) {
        engine::Log::Warning("{} JSON parse failed: {}", tag, error.what());
        return std::nullopt;
    }
}

struct TextureInfo {
    int index = -1;
    ENGINE_RECORD(TextureInfo, index)
};
struct PbrMetallicRoughness {
    std::optional<TextureInfo> baseColorTexture;
    ENGINE_RECORD(PbrMetallicRoughness, baseColorTexture)
};
struct MaterialRecord {
    std::string name;
    std::optional<PbrMetallicRoughness> pbrMetallicRoughness;
    std::string alphaMode;
    float alphaCutoff = 0.5F;
    bool doubleSided = false;
    ENGINE_RECORD(MaterialRecord, name, pbrMetallicRoughness, alphaMode, alphaCutoff, doubleSided)

    /// The texture index of the base colour, -1 without one.
    int BaseColorTexture() const;
};
struct TextureRecord {
    int source = -1;
    ENGINE_RECORD(TextureRecord, source)
};
struct ImageRecord {
    int bufferView = -1;
    ENGINE_RECORD(ImageRecord, bufferView)
};
struct BufferViewRecord {
    std::int64_t byteOffset = 0;
    std::int64_t byteLength = 0;
    ENGINE_RECORD(BufferViewRecord, byteOffset, byteLength)
};

/// The part of the file's JSON that ties materials to the pictures stored in the binary chunk.
struct MaterialImages {
    std::optional<std::vector<MaterialRecord>> materials;
    std::vector<TextureRecord> textures;
    std::vector<ImageRecord> images;
    std::vector<BufferViewRecord> bufferViews;
    ENGINE_RECORD(MaterialImages, materials, textures, images, bufferViews)

    /// The image of the material's base-colour texture, or -1 when the texture index names nothing.
    int BaseColorImage(const MaterialRecord& material) const;
    /// The stored bytes of an image: none for an image out of the list, one without a buffer view, an empty
    /// view, or one that runs outside the file.
    std::optional<engine::ByteView> ImageBytes(int image, engine::ByteView file, std::size_t binStart) const;
    /// The named materials by name; of two with one name, the later one.
    std::map<std::string, const MaterialRecord*> NamedMaterials() const;
};

} // namespace quamel::glb
