#pragma once

#include "Core/Bytes.h"
#include "Core/Json.h"
#include "Core/Log.h"
#include "InRoom/Session/ChunkAssembly.h"
#include "InRoom/Session/Frames.h"

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quamel {

/// One chunk packet, handed to its transfer's assembly: the key that names the transfer and what became of it.
struct ChunkPacketOutcome {
    std::string Key;
    ChunkAssembly::Outcome Outcome;
};

/// Reads a chunk packet whose header is the record `Header` (with `seq`, `total`, `size` and `eof`, and the field
/// `key` that names the transfer) and adds it to the assembly. A packet that is no chunk gives nothing. A header that
/// does not parse, and a chunk outside its transfer's slots, are logged under the owner's `tag` and give nothing
/// either; every other chunk is for the owner to finish.
template <class Header>
std::optional<ChunkPacketOutcome> AddChunkPacket(ChunkAssembly& assembly, engine::ByteView packet,
                                                 std::string Header::* key, std::string_view tag)
{
    const auto frame = ChunkFrame::Read(packet);
    if (!frame)
        return std::nullopt;
    std::optional<Header> header;
    try {
        header = engine::json::Read<Header>(engine::AsText(frame->Header));
    } catch (const std::exception& error) {
        engine::Log::Warning("[{}] chunk header parse failed: {}", tag, error.what());
        return std::nullopt;
    }
    if (!header)
        return std::nullopt;

    auto outcome = assembly.Add({
        .Key = (*header).*key,
        .Seq = header->seq,
        .Total = header->total,
        .Size = header->size,
        .Eof = header->eof,
        .Raw = frame->Raw,
    });
    if (outcome.Result == ChunkAssembly::Step::OutOfRange) {
        engine::Log::Warning("[{}] chunk seq out of range: {}/{}", tag, header->seq, outcome.Counts.Slots);
        return std::nullopt;
    }
    return ChunkPacketOutcome{std::move((*header).*key), std::move(outcome)};
}

} // namespace quamel
