#pragma once

#include "Core/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// Standard base64 (RFC 4648, "+" and "/"), with "=" padding.
std::string EncodeBase64(ByteView bytes);
/// Reads up to the first "=", so missing padding is accepted. None for a character outside the alphabet, or for a
/// length that leaves a lone six bits over; texts come from strangers.
std::optional<Bytes> DecodeBase64(std::string_view text);

} // namespace engine
