#include "Gltf/DataUri.h"

#include "Gltf/GltfImporter.h"

#include <array>

namespace engine::gltf {

namespace {

constexpr std::string_view DataScheme = "data:";
constexpr std::string_view Base64Marker = ";base64,";

constexpr std::array<std::int8_t, 256> Base64Table()
{
    std::array<std::int8_t, 256> table{};
    table.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return table;
}

Bytes DecodeBase64(std::string_view text)
{
    static constexpr auto table = Base64Table();
    Bytes out;
    out.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '=')
            break;
        const int value = table[static_cast<unsigned char>(c)];
        if (value < 0)
            throw ImportError("an embedded data URI is not valid base64");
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
        throw ImportError("an embedded data URI is not valid base64");
    if (count >= 2)
        out.push_back(static_cast<std::uint8_t>(bits >> (count == 2 ? 4 : 10)));
    if (count == 3)
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    return out;
}

} // namespace

std::optional<Bytes> DecodeDataUri(std::string_view uri)
{
    if (!uri.starts_with(DataScheme))
        return std::nullopt;
    const auto marker = uri.find(Base64Marker);
    if (marker == std::string_view::npos)
        throw ImportError("an embedded data URI is not in base64");
    return DecodeBase64(uri.substr(marker + Base64Marker.size()));
}

} // namespace engine::gltf
