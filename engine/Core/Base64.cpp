/*
 * Converts bytes to base64 text and back, three bytes to four characters at a time. Both
 * directions gather a group in one 32-bit integer and shift the pieces out of it; a short last
 * group is handled apart.
 */
#include "Core/Base64.h"

#include <array>
#include <cstdint>

namespace engine {

namespace {

constexpr std::string_view Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char Padding = '=';
constexpr std::uint32_t SixBits = 0x3F;

// Maps each possible byte to its six-bit value, with -1 for those outside the alphabet. The index
// is cast to unsigned because a plain `char` may be negative.
constexpr std::array<std::int8_t, 256> DecodeTable()
{
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < Alphabet.size(); ++i)
        table[static_cast<unsigned char>(Alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

} // namespace

std::string EncodeBase64(ByteView bytes)
{
    std::string text;
    // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t left = bytes.size() - i;
        std::uint32_t bits = static_cast<std::uint32_t>(bytes[i]) << 16;
        if (left > 1)
            bits |= static_cast<std::uint32_t>(bytes[i + 1]) << 8;
        if (left > 2)
            bits |= bytes[i + 2];
        text += Alphabet[(bits >> 18) & SixBits];
        text += Alphabet[(bits >> 12) & SixBits];
        text += left > 1 ? Alphabet[(bits >> 6) & SixBits] : Padding;
        text += left > 2 ? Alphabet[bits & SixBits] : Padding;
    }
    return text;
}

std::optional<Bytes> DecodeBase64(std::string_view text)
{
    static constexpr auto table = DecodeTable();
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == Padding)
            break;
        const int value = table[static_cast<unsigned char>(c)];
        // Spaces and line breaks are refused here too.
        if (value < 0)
            return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    if (count == 1)
        return std::nullopt;
    // Two characters hold 12 bits, three hold 18; the shift leaves the first byte lowest and drops
    // the spare bits. "TQ" gives 19 * 64 + 16 = 1232, and 1232 >> 4 = 77, the letter M.
    if (count >= 2)
        out.push_back(static_cast<std::uint8_t>(bits >> (count == 2 ? 4 : 10)));
    if (count == 3)
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    return out;
}

} // namespace engine
