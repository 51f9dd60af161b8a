#include "Gltf/GlbContainer.h"

#include "Gltf/GltfImporter.h"

#include <fmt/format.h>

#include <cstdint>

namespace engine::gltf {

namespace {

constexpr std::uint32_t Magic = 0x46546C67;     // "glTF"
constexpr std::uint32_t JsonChunk = 0x4E4F534A; // "JSON"
constexpr std::uint32_t BinChunk = 0x004E4942;  // "BIN\0"
constexpr std::size_t HeaderSize = 12;
constexpr std::size_t ChunkHeaderSize = 8;

std::uint32_t ReadU32(ByteView bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8)
           | (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

struct Chunk {
    std::uint32_t Type = 0;
    ByteView Data;
};

/// Padding that a writer put after a chunk without counting it in the chunk's length.
std::size_t SkipUncountedPadding(ByteView file, std::size_t at)
{
    for (std::size_t pad = 0; pad < 4 && at + pad + ChunkHeaderSize <= file.size(); ++pad) {
        const std::uint32_t type = ReadU32(file, at + pad + 4);
        if (type == BinChunk || type == JsonChunk)
            return at + pad;
        if (file[at + pad] != 0 && file[at + pad] != ' ')
            break;
    }
    return at;
}

Chunk ReadChunk(ByteView file, std::size_t at, int number)
{
    if (file.size() - at < ChunkHeaderSize)
        throw ImportError(fmt::format("chunk {} is cut short", number));
    const std::size_t length = ReadU32(file, at);
    if (length > file.size() - at - ChunkHeaderSize)
        throw ImportError(fmt::format("chunk {} runs past the end of the file", number));
    return {ReadU32(file, at + 4), file.subspan(at + ChunkHeaderSize, length)};
}

} // namespace

GlbChunks ReadGlbContainer(ByteView glb)
{
    if (glb.size() < HeaderSize || ReadU32(glb, 0) != Magic)
        throw ImportError("not a binary glTF file");
    if (const std::uint32_t version = ReadU32(glb, 4); version != 2)
        throw ImportError(fmt::format("binary glTF version {} is not supported", version));
    const std::size_t declared = ReadU32(glb, 8);
    if (declared > glb.size())
        throw ImportError("the file is truncated");
    const ByteView file = glb.first(declared);

    const Chunk json = ReadChunk(file, HeaderSize, 0);
    if (json.Type != JsonChunk)
        throw ImportError("the first chunk is not JSON");
    GlbChunks chunks;
    chunks.Json = AsText(json.Data);
    std::size_t at = HeaderSize + ChunkHeaderSize + json.Data.size();
    for (int number = 1; at < file.size(); ++number) {
        at = SkipUncountedPadding(file, at);
        // A few bytes of trailing padding are no chunk.
        if (file.size() - at < ChunkHeaderSize)
            break;
        const Chunk chunk = ReadChunk(file, at, number);
        if (chunk.Type == BinChunk && !chunks.HasBin) {
            chunks.Bin = chunk.Data;
            chunks.HasBin = true;
        }
        at += ChunkHeaderSize + chunk.Data.size();
    }
    return chunks;
}

} // namespace engine::gltf
