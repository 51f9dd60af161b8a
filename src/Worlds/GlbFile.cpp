/*
 * Splits a binary glTF file into its JSON text and the start of its binary data, and follows the
 * index chain from a material to its picture's bytes. A pass calls ReadChunks, reads the JSON into
 * MaterialImages, then goes from material to texture, image, buffer view and byte range. Indices
 * and lengths come from the file, so they are checked against their list or the file size before
 * use, and a broken link gives -1 or nullopt. The JSON text, the image bytes and the named
 * materials point into the caller's bytes and records, which must outlive them.
 */
#include "Worlds/GlbFile.h"

namespace quamel::glb {

namespace {

constexpr std::uint32_t Magic = 0x46546C67; // "glTF"
constexpr std::uint32_t JsonChunkType = 0x4E4F534A;
constexpr std::uint32_t BinChunkType = 0x004E4942;
constexpr std::size_t JsonLengthAt = 12;
constexpr std::size_t JsonTypeAt = 16;
constexpr std::size_t JsonStart = 20;
/// The binary chunk's length and type come before its data.
constexpr std::size_t BinHeaderSize = 8;

std::uint32_t U32At(engine::ByteView file, std::size_t at)
{
    return static_cast<std::uint32_t>(file[at]) | static_cast<std::uint32_t>(file[at + 1]) << 8
           | static_cast<std::uint32_t>(file[at + 2]) << 16 | static_cast<std::uint32_t>(file[at + 3]) << 24;
}

} // namespace

std::optional<Chunks> ReadChunks(engine::ByteView file, ContainerChecks checks)
{
    // The size test must come first, since U32At reads four bytes without a bounds check; at least
    // 20 bytes are demanded even when MinimumSize is lower.
    if (file.size() < std::max(checks.MinimumSize, JsonStart) || U32At(file, 0) != Magic
        || U32At(file, JsonTypeAt) != JsonChunkType)
        return std::nullopt;
    const std::size_t jsonLength = U32At(file, JsonLengthAt);
    const std::size_t jsonEnd = JsonStart + jsonLength;
    if (file.size() < jsonEnd)
        return std::nullopt;

    Chunks chunks{engine::AsText(file.subspan(JsonStart, jsonLength)), 0};
    // With a JSON length of 100 the JSON ends at 120, the type is read at 124 and the data starts
    // at 128; the chunk's own length field is not read.
    const bool hasBin = file.size() >= jsonEnd + BinHeaderSize && U32At(file, jsonEnd + 4) == BinChunkType;
    if (checks.Bin == BinChunk::Required && !hasBin)
        return std::nullopt;
    if (checks.Bin != BinChunk::Ignored && hasBin)
        chunks.BinStart = jsonEnd + BinHeaderSize;
    return chunks;
}

int MaterialRecord::BaseColorTexture() const
{
    if (!pbrMetallicRoughness || !pbrMetallicRoughness->baseColorTexture)
        return -1;
    return pbrMetallicRoughness->baseColorTexture->index;
}

int MaterialImages::BaseColorImage(const MaterialRecord& material) const
{
    const int texture = material.BaseColorTexture();
    if (texture < 0 || static_cast<std::size_t>(texture) >= textures.size())
        return -1;
    return textures[static_cast<std::size_t>(texture)].source;
}

std::optional<engine::ByteView> MaterialImages::ImageBytes(int image, engine::ByteView file, std::size_t binStart) const
{
    if (image < 0 || static_cast<std::size_t>(image) >= images.size())
        return std::nullopt;
    const int view = images[static_cast<std::size_t>(image)].bufferView;
    if (view < 0 || static_cast<std::size_t>(view) >= bufferViews.size())
        return std::nullopt;
    const BufferViewRecord& record = bufferViews[static_cast<std::size_t>(view)];
    if (record.byteLength <= 0 || record.byteOffset < 0)
        return std::nullopt;
    const auto offset = static_cast<std::uint64_t>(record.byteOffset);
    const auto length = static_cast<std::uint64_t>(record.byteLength);
    if (binStart > file.size())
        return std::nullopt;
    const std::uint64_t available = file.size() - binStart;
    // Subtracting instead of adding keeps huge values from wrapping: with 900 bytes available,
    // offset 800 and length 200 are refused because only 100 remain.
    if (offset > available || length > available - offset)
        return std::nullopt;
    return file.subspan(binStart + offset, length);
}

std::map<std::string, const MaterialRecord*> MaterialImages::NamedMaterials() const
{
    std::map<std::string, const MaterialRecord*> named;
    if (!materials)
        return named;
    for (const MaterialRecord& material : *materials)
        if (!material.name.empty())
            named.insert_or_assign(material.name, &material);
    return named;
}

} // namespace quamel::glb
