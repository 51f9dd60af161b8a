#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace engine {

/// Bytes that are owned: a packet being built, a file's contents.
using Bytes = std::vector<std::uint8_t>;
/// Bytes that someone else owns, valid only as long as they are.
using ByteView = std::span<const std::uint8_t>;

/// The text's bytes, not copied.
inline ByteView AsBytes(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

/// The bytes read as text, not copied and not checked for UTF-8.
inline std::string_view AsText(ByteView bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace engine
