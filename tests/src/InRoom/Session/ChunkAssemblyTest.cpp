/*
 * Checks how ChunkAssembly puts a file together from chunks that may arrive in any order, repeat,
 * go missing or lie about their sizes. Add stores a chunk in the transfer of its key, and a chunk
 * marked Eof ends that transfer as Complete or Incomplete. Keys that completed, grew too large or
 * were evicted are remembered, so their later chunks are ignored, while a key that ended
 * Incomplete may open again. Limits on bytes, chunks and open transfers bound what is held.
 */
#include "InRoom/Session/ChunkAssembly.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace quamel;
using Step = ChunkAssembly::Step;
using SizeCheck = ChunkAssembly::SizeCheck;

namespace {

// The shift is done in 64 bits. The limit lies far above the few bytes these tests send, so it
// stays out of the way where size isn't the subject.
constexpr std::uint64_t Mebibyte = std::uint64_t{1} << 20;

ChunkAssembly::Chunk Piece(std::string_view key, int seq, int total, std::int64_t size, std::string_view raw,
                           bool eof = false)
{
    return {.Key = key, .Seq = seq, .Total = total, .Size = size, .Eof = eof, .Raw = engine::AsBytes(raw)};
}

// FirstSize is the size claimed by the chunk that arrives first and LastSize by the one that
// arrives last, whatever their slots. The size the rule doesn't look at is often 99, to show that
// it is ignored.
struct CompletionCase {
    const char* Name;
    SizeCheck Check;
    std::int64_t FirstSize;
    std::int64_t LastSize;
    bool SkipMiddle;
    Step Expected;
};

TEST(ChunkAssemblyTest, EachTransferChecksTheSizeItsRuleNames)
{
    // The slots hold "ab", "cd" and "e": five bytes.
    const CompletionCase cases[] = {
        {"opening size matches", SizeCheck::OpeningChunk, 5, 99, false, Step::Complete},
        {"opening size of 0 is not checked", SizeCheck::OpeningChunk, 0, 99, false, Step::Complete},
        {"opening size one byte more", SizeCheck::OpeningChunk, 6, 5, false, Step::Incomplete},
        {"a missing chunk", SizeCheck::OpeningChunk, 0, 0, true, Step::Incomplete},
        {"last size matches", SizeCheck::LastChunk, 99, 5, false, Step::Complete},
        {"last size of 0 is checked", SizeCheck::LastChunk, 5, 0, false, Step::Incomplete},
        {"a missing chunk, sizes adding up before it", SizeCheck::LastChunk, 2, 2, true, Step::Incomplete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ChunkAssembly assembly({.MaxBytes = Mebibyte, .Check = c.Check});
        // The chunks arrive backwards, so the opening chunk is slot 2 and the one carrying Eof is
        // slot 0. Eof ends the transfer when it arrives, whichever slot it fills, and the file is
        // still joined in slot order.
        EXPECT_EQ(assembly.Add(Piece("k", 2, 3, c.FirstSize, "e")).Result, Step::Stored);
        if (!c.SkipMiddle)
            assembly.Add(Piece("k", 1, 3, c.FirstSize, "cd"));
        const auto last = assembly.Add(Piece("k", 0, 3, c.LastSize, "ab", true));
        EXPECT_EQ(last.Result, c.Expected);
        if (c.Expected == Step::Complete)
            EXPECT_EQ(engine::AsText(last.File), "abcde");
        // A transfer is closed by its Eof even when it fails.
        EXPECT_EQ(assembly.OpenCount(), 0U);
    }
}

TEST(ChunkAssemblyTest, TalliesSayWhatWasMissingForTheLogLines)
{
    ChunkAssembly assembly({.MaxBytes = Mebibyte, .Check = SizeCheck::LastChunk});
    assembly.Add(Piece("k", 0, 4, 0, "ab"));
    assembly.Add(Piece("k", 2, 4, 0, "cde"));
    const auto last = assembly.Add(Piece("k", 3, 4, 7, "f", true));
    EXPECT_EQ(last.Result, Step::Incomplete);
    EXPECT_EQ(last.Counts.Slots, 4);
    EXPECT_EQ(last.Counts.Missing, 1);
    EXPECT_EQ(last.Counts.Bytes, 6U);
    // Slot 1 is the gap. The bytes held are 2 + 3 + 1 = 6, but just the 2 of slot 0 come before
    // it. The expected 7 is the size claimed by the last chunk.
    EXPECT_EQ(last.Counts.BytesBeforeGap, 2U);
    EXPECT_EQ(last.Counts.Expected, 7);
}

TEST(ChunkAssemblyTest, CompletedKeysIgnoreTheirChunksUntilRestartedAndFailedOnesOpenAnew)
{
    ChunkAssembly assembly({.MaxBytes = Mebibyte});
    ASSERT_EQ(assembly.Add(Piece("done", 0, 1, 1, "x", true)).Result, Step::Complete);
    EXPECT_EQ(assembly.Add(Piece("done", 0, 1, 1, "x", true)).Result, Step::Ignored);
    assembly.Restart("done");
    EXPECT_EQ(assembly.Add(Piece("done", 0, 1, 1, "x", true)).Result, Step::Complete);

    // Eof arrives while slot 0 is empty, so the transfer fails. Its key is not remembered, and the
    // next chunk starts a new transfer.
    ASSERT_EQ(assembly.Add(Piece("gap", 1, 2, 0, "y", true)).Result, Step::Incomplete);
    EXPECT_EQ(assembly.Add(Piece("gap", 0, 2, 0, "x")).Result, Step::Stored);

    EXPECT_EQ(assembly.Add(Piece("", 0, 1, 0, "x", true)).Result, Step::Ignored);
}

TEST(ChunkAssemblyTest, OutOfRangeChunksAreDroppedWithTheirEofAndTheTransferStaysOpen)
{
    ChunkAssembly assembly({.MaxBytes = Mebibyte});
    // With a total of 3 the valid slots are 0 to 2. The transfer is opened even though its first
    // chunk is refused, and the refused Eof doesn't end it.
    EXPECT_EQ(assembly.Add(Piece("k", 3, 3, 0, "x", true)).Result, Step::OutOfRange);
    EXPECT_EQ(assembly.Add(Piece("k", -1, 3, 0, "x", true)).Result, Step::OutOfRange);
    EXPECT_EQ(assembly.OpenCount(), 1U);
    EXPECT_EQ(assembly.BytesHeld(), 0U);

    ChunkAssembly none({.MaxBytes = Mebibyte});
    EXPECT_EQ(none.Add(Piece("k", 0, 0, 0, "x", true)).Result, Step::OutOfRange) << "a transfer of no slots";
}

TEST(ChunkAssemblyTest, MemoryFollowsTheBytesThatArrivedNotTheCountsAHeaderClaims)
{
    // The largest 32-bit count, so reserving a slot for each claimed chunk would take gigabytes
    // for a few bytes of data.
    constexpr int lyingTotal = std::numeric_limits<std::int32_t>::max();
    ChunkAssembly assembly({.MaxBytes = 8, .Check = SizeCheck::OpeningChunk, .MaxOpen = 4, .MaxChunks = 3});

    EXPECT_EQ(assembly.Add(Piece("k", lyingTotal - 1, lyingTotal, 0, "abcd")).Result, Step::Stored);
    EXPECT_EQ(assembly.BytesHeld(), 4U);
    EXPECT_EQ(assembly.Add(Piece("k", lyingTotal - 1, lyingTotal, 0, "ab")).Result, Step::Stored)
        << "a repeated chunk replaces the bytes it held";
    EXPECT_EQ(assembly.BytesHeld(), 2U);
    // The 2 bytes held and these 6 make 8, which is exactly the limit and still allowed.
    EXPECT_EQ(assembly.Add(Piece("k", 0, lyingTotal, 0, "cdefgh")).Result, Step::Stored);

    const auto over = assembly.Add(Piece("k", 1, lyingTotal, 0, "i"));
    EXPECT_EQ(over.Result, Step::TooLarge);
    // The count includes the byte that was refused, 8 + 1 = 9. The whole transfer is then dropped,
    // so nothing remains held.
    EXPECT_EQ(over.Counts.Bytes, 9U);
    EXPECT_EQ(assembly.BytesHeld(), 0U);
    EXPECT_EQ(assembly.Add(Piece("k", 2, lyingTotal, 0, "")).Result, Step::Ignored) << "refused until restarted";

    const auto claimed = assembly.Add(Piece("huge", 0, 1, std::int64_t{1} << 40, "x"));
    EXPECT_EQ(claimed.Result, Step::TooLarge) << "a claimed size beyond the limit fails at once";
    EXPECT_EQ(assembly.OpenCount(), 0U);

    // Three chunks reach MaxChunks without adding a byte, so the fourth is refused by the chunk
    // count alone.
    for (int seq = 0; seq < 3; ++seq)
        ASSERT_EQ(assembly.Add(Piece("empty", seq, lyingTotal, 0, "")).Result, Step::Stored);
    EXPECT_EQ(assembly.Add(Piece("empty", 3, lyingTotal, 0, "")).Result, Step::TooLarge)
        << "empty chunks cost their bookkeeping, so their number is bounded too";
}

TEST(ChunkAssemblyTest, OpeningOneTransferTooManyDropsTheOldest)
{
    ChunkAssembly assembly({.MaxBytes = Mebibyte, .Check = SizeCheck::OpeningChunk, .MaxOpen = 2});
    assembly.Add(Piece("first", 0, 2, 0, "a"));
    assembly.Add(Piece("second", 0, 2, 0, "b"));
    assembly.Add(Piece("first", 1, 2, 0, "a"));

    const auto third = assembly.Add(Piece("third", 0, 2, 0, "c"));
    EXPECT_EQ(third.Result, Step::Stored);
    EXPECT_EQ(third.Evicted, "first") << "the oldest by opening, not by last use";
    EXPECT_EQ(assembly.OpenCount(), 2U);
    // If this late chunk opened "first" again, there would be one transfer too many and "second"
    // would be evicted in turn. Ignoring it lets "second" complete on the next line.
    EXPECT_EQ(assembly.Add(Piece("first", 1, 2, 0, "a", true)).Result, Step::Ignored);
    EXPECT_EQ(assembly.Add(Piece("second", 1, 2, 0, "b", true)).Result, Step::Complete);
}

} // namespace
