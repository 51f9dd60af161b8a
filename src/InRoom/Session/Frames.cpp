#include "InRoom/Session/Frames.h"

namespace quamel {

namespace {

constexpr std::size_t LengthFieldSize = 2;

std::size_t ReadLength(engine::ByteView packet, std::size_t at)
{
    return static_cast<std::size_t>(packet[at]) | (static_cast<std::size_t>(packet[at + 1]) << 8);
}

void AppendLength(engine::Bytes& out, std::size_t length)
{
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
}

void Append(engine::Bytes& out, engine::ByteView bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

} // namespace

std::optional<PacketFrame> PacketFrame::Read(engine::ByteView packet)
{
    if (packet.size() < HeadSize)
        return std::nullopt;
    const std::size_t length = ReadLength(packet, 1);
    if (packet.size() < HeadSize + length)
        return std::nullopt;
    return PacketFrame{packet[0], packet.subspan(HeadSize, length)};
}

std::optional<engine::ByteView> PacketFrame::ReadPayload(engine::ByteView packet, std::uint8_t kind)
{
    const auto frame = Read(packet);
    if (!frame || frame->Kind != kind)
        return std::nullopt;
    return frame->Payload;
}

engine::Bytes PacketFrame::Write(std::uint8_t kind, engine::ByteView payload)
{
    if (payload.size() > MaxFrameLength)
        return {};
    engine::Bytes packet;
    packet.reserve(HeadSize + payload.size());
    packet.push_back(kind);
    AppendLength(packet, payload.size());
    Append(packet, payload);
    return packet;
}

engine::Bytes PacketFrame::Write(std::uint8_t kind, std::string_view payload)
{
    return Write(kind, engine::AsBytes(payload));
}

std::optional<PeerPrefixedFrame> PeerPrefixedFrame::Read(engine::ByteView packet)
{
    const auto frame = PacketFrame::Read(packet);
    if (!frame)
        return std::nullopt;
    const std::size_t bodyStart = PacketFrame::HeadSize + frame->Payload.size();
    return PeerPrefixedFrame{frame->Kind, engine::AsText(frame->Payload), packet.subspan(bodyStart)};
}

engine::Bytes PeerPrefixedFrame::Write(std::uint8_t kind, std::string_view peerId, engine::ByteView body)
{
    engine::Bytes packet = PacketFrame::Write(kind, peerId);
    if (!packet.empty())
        Append(packet, body);
    return packet;
}

std::optional<ChunkFrame> ChunkFrame::Read(engine::ByteView packet)
{
    if (packet.size() < HeadSize)
        return std::nullopt;
    const std::size_t rest = ReadLength(packet, 1);
    const std::size_t headerLength = ReadLength(packet, 3);
    const std::size_t end = PacketFrame::HeadSize + rest;
    if (rest < LengthFieldSize || packet.size() < end || packet.size() < HeadSize + headerLength)
        return std::nullopt;
    if (end < HeadSize + headerLength)
        return std::nullopt;
    const std::size_t rawStart = HeadSize + headerLength;
    return ChunkFrame{packet[0], packet.subspan(HeadSize, headerLength), packet.subspan(rawStart, end - rawStart)};
}

engine::Bytes ChunkFrame::Write(std::uint8_t kind, std::string_view header, engine::ByteView raw)
{
    const std::size_t rest = LengthFieldSize + header.size() + raw.size();
    if (rest > MaxFrameLength)
        return {};
    engine::Bytes packet;
    packet.reserve(PacketFrame::HeadSize + rest);
    packet.push_back(kind);
    AppendLength(packet, rest);
    AppendLength(packet, header.size());
    Append(packet, engine::AsBytes(header));
    Append(packet, raw);
    return packet;
}

} // namespace quamel
