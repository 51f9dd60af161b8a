#pragma once

#include "Core/Bytes.h"
#include "Core/Json.h"
#include "InRoom/Session/Frames.h"

#include <cstdint>
#include <exception>
#include <optional>

namespace quamel {

/// The record that a packet of that kind carries as its JSON payload. None for a packet of another kind or one cut
/// short, and none, without a word, for a payload that is not the record: for packets whose faults are not worth a
/// log line.
template <class Record>
std::optional<Record> ReadRecordQuietly(engine::ByteView packet, std::uint8_t kind)
{
    const auto payload = PacketFrame::ReadPayload(packet, kind);
    if (!payload)
        return std::nullopt;
    try {
        return engine::json::Read<Record>(engine::AsText(*payload));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace quamel
