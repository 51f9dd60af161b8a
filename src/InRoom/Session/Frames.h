#pragma once

#include "Core/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

/// The three layouts that every data-channel packet uses, read and written here and nowhere else. Readers take
/// untrusted bytes: they check every length against the packet and hand back views into it, so a result lives only
/// as long as the packet. Writers refuse what a 16-bit length field cannot state, so a length never wraps: they give
/// an empty packet, which the send handle drops.
namespace quamel {

/// The largest value of a 16-bit length field.
inline constexpr std::size_t MaxFrameLength = 0xFFFF;

/// Kind byte, payload length L (16 bits, little-endian), L bytes of payload. Whatever follows the payload is ignored.
struct PacketFrame {
    static constexpr std::size_t HeadSize = 3;

    std::uint8_t Kind = 0;
    engine::ByteView Payload;

    /// None for a packet shorter than its head or than the length it states.
    static std::optional<PacketFrame> Read(engine::ByteView packet);
    /// The payload of a packet of that kind; none for a packet of another kind or one that is cut short.
    static std::optional<engine::ByteView> ReadPayload(engine::ByteView packet, std::uint8_t kind);
    /// Empty when the payload is longer than `MaxFrameLength`.
    static engine::Bytes Write(std::uint8_t kind, engine::ByteView payload);
    static engine::Bytes Write(std::uint8_t kind, std::string_view payload);
};

/// The head of a `PacketFrame` whose L counts the sender's peer id, which follows; the body runs to the packet's end.
struct PeerPrefixedFrame {
    std::uint8_t Kind = 0;
    std::string_view PeerId;
    engine::ByteView Body;

    /// None for a packet shorter than its head or than the peer id it states.
    static std::optional<PeerPrefixedFrame> Read(engine::ByteView packet);
    /// Empty when the peer id is longer than `MaxFrameLength` bytes.
    static engine::Bytes Write(std::uint8_t kind, std::string_view peerId, engine::ByteView body);
};

/// One piece of a file transfer: kind byte; A = 2 + H + R (16 bits); H (16 bits); H bytes of JSON header; R raw bytes.
struct ChunkFrame {
    static constexpr std::size_t HeadSize = 5;

    std::uint8_t Kind = 0;
    engine::ByteView Header;
    engine::ByteView Raw;

    /// None when A < 2, when the packet is shorter than A + 3 or than H + 5, or when H leaves no room inside A.
    /// Bytes after A + 3 are ignored. The header is not parsed here: its record belongs to the transfer.
    static std::optional<ChunkFrame> Read(engine::ByteView packet);
    /// Empty when 2 + H + R does not fit A.
    static engine::Bytes Write(std::uint8_t kind, std::string_view header, engine::ByteView raw);
};

} // namespace quamel
