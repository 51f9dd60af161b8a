/*
 * Tells a URI that is not a data URI, which gives an empty result, from a data URI that cannot be
 * decoded, which throws; what follows the first marker is decoded.
 */
#include "Gltf/DataUri.h"

#include "Core/Base64.h"
#include "Gltf/GltfImporter.h"

namespace engine::gltf {

namespace {

constexpr std::string_view DataScheme = "data:";
constexpr std::string_view Base64Marker = ";base64,";

} // namespace

std::optional<Bytes> DecodeDataUri(std::string_view uri)
{
    if (!uri.starts_with(DataScheme))
        return std::nullopt;
    const auto marker = uri.find(Base64Marker);
    if (marker == std::string_view::npos)
        throw ImportError("an embedded data URI is not in base64");
    auto bytes = DecodeBase64(uri.substr(marker + Base64Marker.size()));
    if (!bytes)
        throw ImportError("an embedded data URI is not valid base64");
    return bytes;
}

} // namespace engine::gltf
