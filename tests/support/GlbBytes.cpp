/*
 * Writes a binary glTF container: a 12-byte header, a JSON chunk and, if there is data, a binary
 * chunk. The total length is known only at the end, so it is written as 0 first and filled in
 * last.
 */
#include "GlbBytes.h"

#include <cstdint>

namespace testing_support {

namespace {

void PutU32(engine::Bytes& out, std::uint32_t value)
{
    // Lowest byte first, as the format asks: 2 becomes 02 00 00 00.
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutChunk(engine::Bytes& out, std::uint32_t type, engine::ByteView data, std::uint8_t pad)
{
    // Rounds up to a multiple of 4: 5 bytes become 8, and 8 stay 8. The chunk's length field holds
    // the padded size.
    const std::size_t padded = (data.size() + 3) / 4 * 4;
    PutU32(out, static_cast<std::uint32_t>(padded));
    PutU32(out, type);
    out.insert(out.end(), data.begin(), data.end());
    out.resize(out.size() + padded - data.size(), pad);
}

} // namespace

engine::Bytes MakeGlb(std::string_view json, engine::ByteView bin)
{
    constexpr std::uint32_t Magic = 0x46546C67; // "glTF"
    constexpr std::uint32_t JsonChunk = 0x4E4F534A;
    constexpr std::uint32_t BinChunk = 0x004E4942;
    engine::Bytes out;
    PutU32(out, Magic);
    PutU32(out, 2);
    PutU32(out, 0);
    PutChunk(out, JsonChunk, engine::AsBytes(json), ' ');
    if (!bin.empty())
        PutChunk(out, BinChunk, bin, 0);
    const auto length = static_cast<std::uint32_t>(out.size());
    // The length field follows the magic and the version, at bytes 8 to 11.
    for (int i = 0; i < 4; ++i)
        out[8 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    return out;
}

} // namespace testing_support
