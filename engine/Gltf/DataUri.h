#pragma once

#include "Core/Bytes.h"

#include <optional>
#include <string_view>

namespace engine::gltf {

/// The bytes of an embedded "data:" URI in base64 ("data:image/png;base64,..."), none for any other URI, which
/// names something outside the file. Throws `ImportError` for a data URI that is not valid base64.
std::optional<Bytes> DecodeDataUri(std::string_view uri);

} // namespace engine::gltf
