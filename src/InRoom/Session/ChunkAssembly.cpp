/*
 * Gathers the chunks of several files at once, by key, and returns a file's joined bytes when its
 * end chunk arrives and the count passes. A key is open while its chunks are held, and closed once
 * it is completed, over a limit or evicted; chunks for a closed key are ignored until `Restart`. A
 * failed count at the end drops the chunks without closing the key, so a later chunk opens it
 * afresh. The end chunk triggers the check at once, so the others must arrive before it.
 */
#include "InRoom/Session/ChunkAssembly.h"

#include <algorithm>

namespace quamel {

ChunkAssembly::ChunkAssembly(Limits limits)
    : _limits(limits)
{
}

ChunkAssembly::Outcome ChunkAssembly::Add(const Chunk& chunk)
{
    Outcome outcome;
    if (chunk.Key.empty() || _closed.contains(chunk.Key))
        return outcome;

    auto found = _open.find(chunk.Key);
    if (found == _open.end())
        found = Open(chunk, outcome);
    // `Open` refused the transfer for its declared size and has already filled in the outcome.
    if (found == _open.end())
        return outcome;

    Transfer& transfer = found->second;
    // The slot count is fixed by the chunk that opened the transfer: a total of 4 accepts 0 to 3,
    // and a total of 0 or less accepts none.
    if (chunk.Seq < 0 || chunk.Seq >= transfer.Slots) {
        outcome.Result = Step::OutOfRange;
        outcome.Counts = Count(transfer, chunk.Size);
        return outcome;
    }

    Store(transfer, chunk);
    // Counted before `Refuse` or an erase below destroys the transfer.
    outcome.Counts = Count(transfer, chunk.Size);
    if (OverLimits(transfer)) {
        outcome.Result = Step::TooLarge;
        Refuse(found);
        return outcome;
    }
    if (!chunk.Eof) {
        outcome.Result = Step::Stored;
        return outcome;
    }
    if (!Passes(outcome.Counts)) {
        outcome.Result = Step::Incomplete;
        _open.erase(found);
        return outcome;
    }
    outcome.Result = Step::Complete;
    outcome.File = Join(transfer, outcome.Counts.Bytes);
    // The key lives in the open entry, so it is copied to the closed set before that entry is
    // erased.
    _closed.insert(found->first);
    _open.erase(found);
    return outcome;
}

void ChunkAssembly::Restart(std::string_view key)
{
    Abandon(key);
    if (const auto closed = _closed.find(key); closed != _closed.end())
        _closed.erase(closed);
}

void ChunkAssembly::Abandon(std::string_view key)
{
    if (const auto found = _open.find(key); found != _open.end())
        _open.erase(found);
}

std::uint64_t ChunkAssembly::BytesHeld() const
{
    std::uint64_t held = 0;
    for (const auto& [key, transfer] : _open)
        held += transfer.Held;
    return held;
}

ChunkAssembly::OpenTransfers::iterator ChunkAssembly::Open(const Chunk& chunk, Outcome& outcome)
{
    Transfer transfer;
    transfer.Slots = std::max<std::int32_t>(0, chunk.Total);
    transfer.Size = chunk.Size;
    transfer.OpenedAs = _opened++;

    // The sign is tested first because a negative size would become huge in the cast. A size of 0
    // or less passes here, and the bytes really held are limited after each store.
    if (chunk.Size > 0 && static_cast<std::uint64_t>(chunk.Size) > _limits.MaxBytes) {
        outcome.Result = Step::TooLarge;
        outcome.Counts = Count(transfer, chunk.Size);
        _closed.emplace(chunk.Key);
        return _open.end();
    }

    // Makes room by closing the transfer opened first, however recently it received a chunk.
    if (_open.size() >= _limits.MaxOpen) {
        const auto oldest = std::ranges::min_element(
            _open, [](const auto& a, const auto& b) { return a.second.OpenedAs < b.second.OpenedAs; });
        outcome.Evicted = oldest->first;
        Refuse(oldest);
    }
    return _open.emplace(std::string(chunk.Key), std::move(transfer)).first;
}

void ChunkAssembly::Store(Transfer& transfer, const Chunk& chunk)
{
    // A new sequence number starts with an empty slot, so nothing is subtracted. A repeated one
    // replaces its bytes: with 500 held, 80 bytes over an old 100 leave 480.
    engine::Bytes& slot = transfer.Chunks[chunk.Seq];
    transfer.Held -= slot.size();
    slot.assign(chunk.Raw.begin(), chunk.Raw.end());
    transfer.Held += slot.size();
}

bool ChunkAssembly::OverLimits(const Transfer& transfer) const
{
    return transfer.Held > _limits.MaxBytes || transfer.Chunks.size() > _limits.MaxChunks;
}

ChunkAssembly::Tally ChunkAssembly::Count(const Transfer& transfer, std::int64_t lastSize) const
{
    Tally tally;
    tally.Slots = transfer.Slots;
    tally.Missing = transfer.Slots - static_cast<std::int32_t>(transfer.Chunks.size());
    tally.Bytes = transfer.Held;
    tally.Expected = _limits.Check == SizeCheck::OpeningChunk ? transfer.Size : lastSize;
    // Adds up the unbroken run from 0: with chunks 0, 1 and 3 present, only the bytes of 0 and 1
    // count.
    std::int32_t next = 0;
    for (const auto& [seq, bytes] : transfer.Chunks) {
        if (seq != next++)
            break;
        tally.BytesBeforeGap += bytes.size();
    }
    return tally;
}

bool ChunkAssembly::Passes(const Tally& tally) const
{
    if (tally.Missing != 0)
        return false;
    // Here the size on the end chunk is binding: a negative one fails, and 0 passes only for an
    // empty file. In the other mode, a size of 0 or less means there is nothing to compare.
    if (_limits.Check == SizeCheck::LastChunk)
        return tally.Expected >= 0 && tally.BytesBeforeGap == static_cast<std::uint64_t>(tally.Expected);
    return tally.Expected <= 0 || tally.Bytes == static_cast<std::uint64_t>(tally.Expected);
}

void ChunkAssembly::Refuse(OpenTransfers::iterator transfer)
{
    _closed.insert(transfer->first);
    _open.erase(transfer);
}

engine::Bytes ChunkAssembly::Join(const Transfer& transfer, std::uint64_t size)
{
    engine::Bytes file;
    file.reserve(size);
    for (const auto& [seq, bytes] : transfer.Chunks)
        file.insert(file.end(), bytes.begin(), bytes.end());
    return file;
}

} // namespace quamel
