/*
 * Reads and writes the binary glTF container: a 12-byte header, then chunks that each begin with
 * an 8-byte header of length and type. Reading narrows the file to its declared length and walks
 * the chunks by offset; what it returns are views, so the caller's bytes must outlive them.
 * Writing appends the chunks to a fresh buffer and fills in the total length last.
 */
#include "Gltf/GlbContainer.h"

#include "Gltf/GltfImporter.h"

#include <fmt/format.h>

#include <cstdint>
#include <limits>

namespace engine::gltf {

namespace {

constexpr std::uint32_t Magic = 0x46546C67;     // "glTF"
constexpr std::uint32_t JsonChunk = 0x4E4F534A; // "JSON"
constexpr std::uint32_t BinChunk = 0x004E4942;  // "BIN\0"
constexpr std::size_t HeaderSize = 12;
constexpr std::size_t ChunkHeaderSize = 8;

// Little-endian whatever the host's byte order. There is no bounds check here, so callers make
// sure that four bytes stand at `at`.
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
    // The type is tested before the padding byte, so a chunk that follows directly is found at pad
    // 0. After 5 data bytes and 3 uncounted zeros, the type matches at pad 3 and the result is `at
    // + 3`.
    for (std::size_t pad = 0; pad < 4 && at + pad + ChunkHeaderSize <= file.size(); ++pad) {
        const std::uint32_t type = ReadU32(file, at + pad + 4);
        if (type == BinChunk || type == JsonChunk)
            return at + pad;
        if (file[at + pad] != 0 && file[at + pad] != ' ')
            break;
    }
    // Without a JSON or BIN type in reach the offset stays, so a chunk of another type is read
    // exactly where the counted length ended.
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

void PutU32(Bytes& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(Bytes& out, std::uint32_t type, ByteView data, std::uint8_t pad)
{
    // Rounds up to a multiple of four: 5 becomes 8, while 0 and 8 stay. The length field counts
    // the padding, so a reader steps over it with the data.
    const std::size_t padded = (data.size() + 3) / 4 * 4;
    PutU32(out, static_cast<std::uint32_t>(padded));
    PutU32(out, type);
    out.insert(out.end(), data.begin(), data.end());
    out.resize(out.size() + padded - data.size(), pad);
}

} // namespace

std::optional<std::string_view> PeekGlbJson(ByteView glb)
{
    constexpr std::size_t FirstChunkData = HeaderSize + ChunkHeaderSize;
    // A header and a chunk header with at least a few bytes of text.
    constexpr std::size_t Shortest = FirstChunkData + 8;
    if (glb.size() < Shortest || ReadU32(glb, 0) != Magic || ReadU32(glb, HeaderSize + 4) != JsonChunk)
        return std::nullopt;
    const std::size_t length = ReadU32(glb, HeaderSize);
    // The size check above keeps this subtraction from wrapping.
    if (length > glb.size() - FirstChunkData)
        return std::nullopt;
    return AsText(glb.subspan(FirstChunkData, length));
}

Bytes WriteGlb(std::string_view json, ByteView bin)
{
    // An upper bound: the 6 is the most padding that two chunks can need, 3 bytes each. Once it
    // fits 32 bits, the narrowing casts below lose nothing.
    const std::size_t total = HeaderSize + 2 * ChunkHeaderSize + json.size() + bin.size() + 6;
    if (total > std::numeric_limits<std::uint32_t>::max())
        throw ImportError("the file would be too large for binary glTF");
    Bytes out;
    out.reserve(total);
    PutU32(out, Magic);
    PutU32(out, 2);
    // Holds the place of the total length, which is written over at offset 8 once the chunks
    // stand.
    PutU32(out, 0);
    PutChunk(out, JsonChunk, AsBytes(json), ' ');
    if (!bin.empty())
        PutChunk(out, BinChunk, bin, 0);
    const auto length = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < 4; ++i)
        out[8 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return out;
}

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
        // `HasBin` rather than an empty view marks the first binary chunk as taken, so an empty
        // one still counts and later ones are ignored.
        if (chunk.Type == BinChunk && !chunks.HasBin) {
            chunks.Bin = chunk.Data;
            chunks.HasBin = true;
        }
        at += ChunkHeaderSize + chunk.Data.size();
    }
    return chunks;
}

} // namespace engine::gltf
