#pragma once

#include "Core/Bytes.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace quamel {

/// Puts files received in chunks back together, for every transfer that sends a file to the headset in pieces.
///
/// A transfer is named by a key (a world id, a pool key) and opens with its first chunk, whose slot count and size
/// are taken as they come but never trusted for memory: a transfer holds only the chunks that arrived, so what it
/// costs grows with the bytes received. It fails as too large once it holds more than `MaxBytes`, or more than
/// `MaxChunks` chunks, or when its first chunk claims more than `MaxBytes`; only `MaxOpen` transfers are open at once,
/// and opening one more drops the oldest. A transfer that was dropped for either reason, like one that completed,
/// ignores its chunks until `Restart` names it again. A transfer that fails its size check at its last chunk is
/// simply forgotten, so that its later chunks open it anew.
class ChunkAssembly {
public:
    /// Which size a finished transfer must add up to.
    enum class SizeCheck {
        /// The size of the chunk that opened the transfer, summed over all chunks; 0 or less skips the check.
        OpeningChunk,
        /// The size stated by the last chunk, summed up to the first missing chunk, always checked.
        LastChunk,
    };

    struct Limits {
        std::uint64_t MaxBytes = 0;
        SizeCheck Check = SizeCheck::OpeningChunk;
        std::size_t MaxOpen = 4;
        /// Every stored chunk costs its bookkeeping even when it is empty, so their number is bounded too; a host
        /// would have to send chunks smaller than 2 KiB to reach it with a file of 512 MiB.
        std::size_t MaxChunks = std::size_t{1} << 18;
    };

    struct Chunk {
        std::string_view Key;
        std::int32_t Seq = 0;
        std::int32_t Total = 0;
        std::int64_t Size = 0;
        bool Eof = false;
        engine::ByteView Raw;
    };

    enum class Step {
        /// A chunk of an empty key, or of a transfer that completed or was dropped.
        Ignored,
        /// Kept; the transfer waits for more.
        Stored,
        /// Its seq lies outside the transfer's slots; dropped, eof flag and all, and the transfer stays open.
        OutOfRange,
        Complete,
        /// The last chunk came with chunks missing or a sum that does not match; the transfer is forgotten.
        Incomplete,
        /// The transfer went past a limit and was dropped.
        TooLarge,
    };

    /// A transfer as it stood when the chunk was handled, for the log lines of its owner.
    struct Tally {
        std::int32_t Slots = 0;
        std::int32_t Missing = 0;
        /// Over every chunk held.
        std::uint64_t Bytes = 0;
        /// Over the chunks before the first missing one.
        std::uint64_t BytesBeforeGap = 0;
        /// The size the check compares with.
        std::int64_t Expected = 0;
    };

    struct Outcome {
        Step Result = Step::Ignored;
        Tally Counts;
        /// The file, when complete.
        engine::Bytes File;
        /// A transfer dropped to make room for the one this chunk opened.
        std::optional<std::string> Evicted;
    };

    explicit ChunkAssembly(Limits limits);

    Outcome Add(const Chunk& chunk);
    /// Forgets all about the key, so that its next chunk opens a new transfer.
    void Restart(std::string_view key);
    /// Drops the key's open transfer, as when the sender refuses it; a later chunk opens it anew.
    void Abandon(std::string_view key);

    std::size_t OpenCount() const { return _open.size(); }
    /// The raw bytes that the open transfers hold.
    std::uint64_t BytesHeld() const;

private:
    struct Transfer {
        std::int32_t Slots = 0;
        std::int64_t Size = 0;
        std::uint64_t OpenedAs = 0;
        std::uint64_t Held = 0;
        std::map<std::int32_t, engine::Bytes> Chunks;
    };

    using OpenTransfers = std::map<std::string, Transfer, std::less<>>;

    OpenTransfers::iterator Open(const Chunk& chunk, Outcome& outcome);
    void Store(Transfer& transfer, const Chunk& chunk);
    bool OverLimits(const Transfer& transfer) const;
    Tally Count(const Transfer& transfer, std::int64_t lastSize) const;
    bool Passes(const Tally& tally) const;
    void Refuse(OpenTransfers::iterator transfer);
    static engine::Bytes Join(const Transfer& transfer, std::uint64_t size);

    Limits _limits;
    OpenTransfers _open;
    std::set<std::string, std::less<>> _closed;
    std::uint64_t _opened = 0;
};

} // namespace quamel
