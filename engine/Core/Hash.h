#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest Sha256(std::span<const std::uint8_t> bytes);
Sha256Digest Sha256(std::string_view bytes);
/// Two lower-case hex digits a byte.
std::string ToHex(std::span<const std::uint8_t> bytes);
/// The SHA-256 digest as 64 lower-case hex digits.
std::string Sha256Hex(std::span<const std::uint8_t> bytes);
std::string Sha256Hex(std::string_view bytes);

/// Fills `out` from the system's cryptographic generator. False when it cannot, so that a caller can fall back;
/// `out` is then not to be used.
[[nodiscard]] bool RandomBytes(std::span<std::uint8_t> out);
/// `count` cryptographic random bytes, or an empty vector when the generator fails.
std::vector<std::uint8_t> RandomBytes(std::size_t count);

/// A random (version 4) GUID as 32 lower-case hex digits without hyphens. Never fails: should the cryptographic
/// generator, it draws on std::random_device instead, which is still unique enough for an id.
std::string NewGuidHex();

} // namespace engine
