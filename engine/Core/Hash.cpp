/*
 * Wraps OpenSSL's SHA-256 and random generator, and builds hex text and GUIDs on them. The text
 * overloads only reinterpret their characters as bytes, so text and bytes with the same contents
 * hash alike.
 */
#include "Core/Hash.h"

#include <climits>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <random>
#include <stdexcept>

namespace engine {

namespace {

constexpr std::size_t GuidBytes = 16;
constexpr std::size_t VersionByte = 6;
constexpr std::size_t VariantByte = 8;

void FillFromRandomDevice(std::span<std::uint8_t> out)
{
    std::random_device device;
    // Drawn as unsigned and narrowed, since the standard does not allow a byte-sized type for this
    // distribution.
    std::uniform_int_distribution<unsigned> byte(0, UCHAR_MAX);
    for (auto& value : out)
        value = static_cast<std::uint8_t>(byte(device));
}

} // namespace

Sha256Digest Sha256(std::span<const std::uint8_t> bytes)
{
    Sha256Digest digest{};
    unsigned int length = 0;
    // Only an allocation failure inside OpenSSL can make this fail.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

Sha256Digest Sha256(std::string_view bytes)
{
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    return Sha256(std::span<const std::uint8_t>(data, bytes.size()));
}

std::string ToHex(std::span<const std::uint8_t> bytes)
{
    constexpr std::string_view hexDigits = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        // High half first: 0xA7 becomes "a7".
        hex += hexDigits[byte >> 4];
        hex += hexDigits[byte & 0xF];
    }
    return hex;
}

std::string Sha256Hex(std::span<const std::uint8_t> bytes)
{
    return ToHex(Sha256(bytes));
}

std::string Sha256Hex(std::string_view bytes)
{
    return ToHex(Sha256(bytes));
}

bool RandomBytes(std::span<std::uint8_t> out)
{
    if (out.empty())
        return true;
    // RAND_bytes takes its count as an int, so a larger size would not survive the cast.
    if (out.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

std::vector<std::uint8_t> RandomBytes(std::size_t count)
{
    std::vector<std::uint8_t> bytes(count);
    // A count of zero also gives an empty vector, so only for a positive count does an empty
    // result mean failure.
    if (!RandomBytes(std::span<std::uint8_t>(bytes)))
        return {};
    return bytes;
}

std::string NewGuidHex()
{
    std::array<std::uint8_t, GuidBytes> bytes{};
    if (!RandomBytes(std::span<std::uint8_t>(bytes)))
        FillFromRandomDevice(bytes);
    // The high half of byte 6 becomes 4 (0xAB turns into 0x4B) and the top two bits of byte 8
    // become 10 (0xFF turns into 0xBF). The other 122 bits stay random.
    bytes[VersionByte] = static_cast<std::uint8_t>((bytes[VersionByte] & 0x0F) | 0x40);
    bytes[VariantByte] = static_cast<std::uint8_t>((bytes[VariantByte] & 0x3F) | 0x80);
    return ToHex(bytes);
}

} // namespace engine
