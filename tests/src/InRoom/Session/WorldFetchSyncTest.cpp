/*
 * Feeds WorldFetchSync packets by hand and checks what becomes of a world sent in chunks. Chunks
 * and refusals go straight into its packet handler, while its requests leave through the channel
 * and are read back from the fake room. A transfer ends in a received event, raised on a later
 * frame once the file is in the cache, or in an error event with a reason. The tests therefore
 * look at most errors at once, but run frames before they look at a received world.
 */
#include "InRoom/Session/WorldFetchSync.h"

#include "Core/Files.h"
#include "Core/Hash.h"
#include "Core/Json.h"
#include "SessionFixture.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace quamel;
using session_testing::Packet;

namespace {

// Collects the outcomes: ids of received worlds and "id:reason" for errors, both in order of
// arrival. The path and hash are those of the latest world only.
class WorldFetchSyncTest : public session_testing::SessionFixture {
protected:
    WorldFetchSync& Fetch = Session.AddComponent<WorldFetchSync>();
    std::vector<std::string> Received;
    std::vector<std::string> Errors;
    std::string ReceivedPath;
    std::string ReceivedHash;

    void SetUp() override
    {
        // The component sends through this channel, so it is set before a test makes a request.
        Fetch.Channel = &Channel;
        Fetch.OnWorldReceived.Subscribe(
            [this](const std::string& id, const std::string& path, const std::string& hash) {
                Received.push_back(id);
                ReceivedPath = path;
                ReceivedHash = hash;
            });
        Fetch.OnWorldError.Subscribe(
            [this](const std::string& id, const std::string& reason) { Errors.push_back(id + ":" + reason); });
    }

    // Builds one chunk packet, a JSON header followed by raw bytes, and hands it over as if it had
    // just arrived. The sequence number counts from 0, and size is the length claimed for the
    // whole world, not for this chunk.
    void Chunk(const std::string& id, int seq, int total, std::int64_t size, std::string_view raw, bool eof = false)
    {
        const WorldFetchSync::ChunkHeader header{.id = id, .seq = seq, .total = total, .size = size, .eof = eof};
        Fetch.OnIncoming(
            ChunkFrame::Write(WorldFetchSync::KindWorldChunk, engine::json::Write(header), engine::AsBytes(raw)));
    }

    /// Sends "abc", "de" and "f", the last with eof.
    void SendThreeChunks(const std::string& id, std::int64_t size)
    {
        Chunk(id, 0, 3, size, "abc");
        Chunk(id, 1, 3, size, "de");
        Chunk(id, 2, 3, size, "f", true);
    }

    /// Lets frames run until that many worlds have arrived: their files are written off the main thread.
    bool AwaitReceived(std::size_t count)
    {
        // Waits for at least the count, so a test that wants exactly that many compares the list
        // afterwards.
        return RunUntil([&] { return Received.size() >= count; }, 10, 0);
    }

    // Reads the requests back from the sent packets in order, and checks on the way that nothing
    // else was sent.
    std::vector<std::string> RequestedIds() const
    {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < Room.Sent.size(); ++i) {
            EXPECT_EQ(SentKind(i), WorldFetchSync::KindWorldFetch);
            ids.push_back(engine::json::Read<WorldFetchSync::FetchReq>(SentPayload(i)).value().id);
        }
        return ids;
    }
};

TEST_F(WorldFetchSyncTest, ChunksAreStagedInTheCacheWithTheirHashAndRepeatsAfterwardsIgnored)
{
    // With 6 the claimed size matches the bytes. With 0 the world is accepted all the same, so
    // zero means that no size was given and the check is left out.
    for (const std::int64_t size : {std::int64_t{6}, std::int64_t{0}}) {
        SCOPED_TRACE(size);
        Received.clear();
        const std::string id = "world-" + std::to_string(size);
        SendThreeChunks(id, size);
        // The last chunk comes a second time, with its eof, before any frame has run. It must not
        // start a new transfer, which would lack chunks 0 and 1 and fail as incomplete.
        Chunk(id, 2, 3, size, "f", true);

        ASSERT_TRUE(AwaitReceived(1));
        // One more frame gives a second event the chance to appear before the list is compared.
        Step();
        EXPECT_EQ(Received, (std::vector<std::string>{id}));
        const auto path = DataDir / "worlds_cache" / id;
        EXPECT_EQ(ReceivedPath, path.string());
        EXPECT_EQ(engine::Files::ReadBytes(path), "abcdef");
        EXPECT_EQ(ReceivedHash, engine::Sha256Hex(std::string_view("abcdef")));
        EXPECT_TRUE(Logged("[WorldFetchSync] received " + id + " (6 bytes) → " + path.string()
                           + " hash=" + ReceivedHash.substr(0, 12) + "…"));
    }
    EXPECT_TRUE(Errors.empty());
}

TEST_F(WorldFetchSyncTest, AnEofWithAChunkMissingOrTheWrongSizeFailsAsIncomplete)
{
    // Chunk 1 never comes: "abc" and "f" make 4 of 6 bytes, with one of three chunks missing. The
    // other world has all its chunks, but its 6 bytes fall short of the 7 claimed.
    Chunk("gap", 0, 3, 6, "abc");
    Chunk("gap", 2, 3, 6, "f", true);
    SendThreeChunks("short", 7);

    EXPECT_TRUE(Logged("[WorldFetchSync] integrity fail for gap: missing=1/3 chunk(s), bytes=4, expected=6; "
                       "dropping partial transfer."));
    EXPECT_TRUE(Logged("[WorldFetchSync] integrity fail for short: missing=0/3 chunk(s), bytes=6, expected=7;"));
    EXPECT_EQ(Errors, (std::vector<std::string>{"gap:incomplete_transfer", "short:incomplete_transfer"}));

    // The same id can be sent again from the start, and bytes left from the failed attempt must
    // not be mixed in.
    SendThreeChunks("gap", 6);
    ASSERT_TRUE(AwaitReceived(1));
    EXPECT_EQ(Received, (std::vector<std::string>{"gap"})) << "a failed transfer is not kept as done";
}

TEST_F(WorldFetchSyncTest, AChunkOutOfRangeIsLoggedAndChangesNothingElse)
{
    Chunk("w", 0, 3, 0, "abc");
    // With three chunks the valid numbers are 0 to 2. This one is dropped whole, its eof included;
    // otherwise the transfer would end here with two chunks missing.
    Chunk("w", 3, 3, 0, "zz", true);
    EXPECT_TRUE(Logged("[WorldFetchSync] chunk seq out of range: 3/3"));
    EXPECT_TRUE(Errors.empty());

    Chunk("w", 1, 3, 0, "de");
    Chunk("w", 2, 3, 0, "f", true);
    ASSERT_TRUE(AwaitReceived(1));
    EXPECT_EQ(engine::Files::ReadBytes(ReceivedPath), "abcdef");
}

TEST_F(WorldFetchSyncTest, ARequestRestartsItsWorldsTransferEvenAfterItCompleted)
{
    Fetch.RequestWorld("w");
    Chunk("w", 0, 3, 0, "abc");
    Chunk("w", 1, 3, 0, "de");
    // Asking again throws away chunks 0 and 1. The chunk that follows then stands alone with its
    // eof, and the transfer fails as incomplete.
    Fetch.RequestWorld("w");
    Chunk("w", 2, 3, 0, "f", true);
    EXPECT_EQ(Errors, (std::vector<std::string>{"w:incomplete_transfer"}));

    Fetch.RequestWorld("w");
    SendThreeChunks("w", 6);
    // The first copy is complete, and without this request its id would count as done and the next
    // chunks would be ignored. No frame has run yet, so both results are still to come, and both
    // are raised.
    Fetch.RequestWorld("w");
    SendThreeChunks("w", 6);
    ASSERT_TRUE(AwaitReceived(2));
    EXPECT_EQ(Received, (std::vector<std::string>{"w", "w"}));
    EXPECT_EQ(RequestedIds(), (std::vector<std::string>{"w", "w", "w", "w"}));
    EXPECT_EQ(CountLogged("[WorldFetchSync] requested world w"), 4);

    // An empty id sends nothing, and neither does a request without a channel, so the count stays
    // at the four packets sent before.
    Fetch.RequestWorld("");
    Fetch.Channel = nullptr;
    Fetch.RequestWorld("x");
    EXPECT_EQ(Room.Sent.size(), 4U);
}

TEST_F(WorldFetchSyncTest, ARequestMadeBeforeTheChannelOpensGoesOutWhenItOpens)
{
    Room.ChannelOpen = false;
    Fetch.RequestWorld("first");
    Fetch.RequestWorld("second");
    // A repeated request is not queued twice; it moves to the back. The queue of first, second
    // becomes second, first.
    Fetch.RequestWorld("first");
    EXPECT_TRUE(Room.Sent.empty());

    // The fake opens its channel before it raises the event, so requests sent from inside the
    // event are kept.
    Room.OpenChannel();
    EXPECT_EQ(RequestedIds(), (std::vector<std::string>{"second", "first"}));
    Room.OpenChannel();
    EXPECT_EQ(Room.Sent.size(), 2U) << "each waiting request goes out once";
}

TEST_F(WorldFetchSyncTest, TheHostsRefusalEndsTheTransferWithItsReason)
{
    Chunk("w", 0, 2, 0, "ab");
    // The refusal discards chunk 0. The eof that arrives later for this world therefore finds a
    // chunk missing and adds a second error.
    Fetch.OnIncoming(Packet(WorldFetchSync::KindWorldError, R"({"id":"w","error":"not_found"})"));
    // A refusal without a reason is reported as "unknown", and one without an id with an empty id.
    // The unreadable one raises no error event.
    Fetch.OnIncoming(Packet(WorldFetchSync::KindWorldError, R"({"id":"v"})"));
    Fetch.OnIncoming(Packet(WorldFetchSync::KindWorldError, R"({"error":"busy"})"));
    Fetch.OnIncoming(Packet(WorldFetchSync::KindWorldError, R"(not json)"));
    Chunk("w", 1, 2, 0, "cd", true);

    EXPECT_TRUE(Logged("[WorldFetchSync] host error for w: not_found"));
    EXPECT_EQ(Errors, (std::vector<std::string>{"w:not_found", "v:unknown", ":busy", "w:incomplete_transfer"}));
}

TEST_F(WorldFetchSyncTest, ForeignKindsAndUnreadableHeadersAreLogged)
{
    // Kind 14 is logged in hexadecimal, as 0x0E.
    Fetch.OnIncoming(Packet(14, ""));
    Fetch.OnIncoming(ChunkFrame::Write(WorldFetchSync::KindWorldChunk, "{\"id\":", engine::AsBytes("x")));
    // This header can be read and would complete a world of one chunk, but it names no id, so
    // neither event is raised.
    Fetch.OnIncoming(ChunkFrame::Write(WorldFetchSync::KindWorldChunk, "{\"seq\":0,\"total\":1,\"eof\":true}", {}));

    EXPECT_TRUE(Logged("[WorldFetchSync] unexpected kind 0x0E"));
    EXPECT_TRUE(Logged("[WorldFetchSync] chunk header parse failed: "));
    EXPECT_TRUE(Received.empty() && Errors.empty()) << "a chunk without an id is ignored";
}

// Both kinds of slash become an underscore, and so does a pair of dots as a unit, while a single
// dot inside a name stays. In "../a/b" the dots and the first slash give two underscores, hence
// "__a_b". An empty name, a lone dot or a control character gives no name at all.
TEST(WorldStagingNameTest, IdsBecomeFileNamesInTheCacheOrNothing)
{
    struct NameCase {
        const char* Id;
        std::optional<std::string> Name;
    };
    const NameCase cases[] = {
        {"a/b\\c..d", "a_b_c_d"},
        {"../a/b", "__a_b"},
        {"..", "_"},
        {"world.quamelworld", "world.quamelworld"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"line\nbreak", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Id);
        EXPECT_EQ(WorldFetchSync::StagingFileName(c.Id), c.Name);
    }
    // The explicit length keeps the NUL in the string; built from the literal alone, it would end
    // after "nul".
    EXPECT_FALSE(WorldFetchSync::StagingFileName(std::string("nul\0byte", 8)));
    // A name of 240 bytes is the longest accepted.
    EXPECT_TRUE(WorldFetchSync::StagingFileName(std::string(240, 'n')));
    EXPECT_FALSE(WorldFetchSync::StagingFileName(std::string(241, 'n')));
}

TEST_F(WorldFetchSyncTest, AWorldWhoseIdCannotNameAFileFailsAsAWriteAndStaysDone)
{
    // The system would end the name at the NUL and write over the world "a".
    const std::string id("a\0b", 3);
    // Both sends run to their eof, yet only one error follows: after the failed write the id
    // counts as done, and the repeat is ignored. No frame runs in between, so this failure is
    // raised at once.
    SendThreeChunks(id, 6);
    SendThreeChunks(id, 6);

    EXPECT_TRUE(Logged("[WorldFetchSync] write failed for a"));
    EXPECT_EQ(Errors, (std::vector<std::string>{id + ":write_failed"}));
    EXPECT_FALSE(std::filesystem::exists(DataDir / "worlds_cache" / "a"));
    EXPECT_TRUE(Received.empty());
}

TEST_F(WorldFetchSyncTest, AWorldOverTheLimitFailsOnceWhateverItsHeaderClaims)
{
    // One byte over the limit is enough, and the claim alone decides, as only four bytes are sent.
    // The second chunk, with its eof, must not report the world again.
    const auto tooLarge = static_cast<std::int64_t>(WorldFetchSync::MaxWorldBytes) + 1;
    Chunk("huge", 0, 2, tooLarge, "ab");
    Chunk("huge", 1, 2, tooLarge, "cd", true);
    EXPECT_EQ(Errors, (std::vector<std::string>{"huge:incomplete_transfer"}));
    EXPECT_TRUE(Logged("[WorldFetchSync] huge is larger than a world may be"));

    // Here the size is left at 0 and the number of chunks is the largest a 32-bit integer holds.
    // The second chunk uses the last valid number, one below the total. Two chunks came, so
    // 2147483647 - 2 = 2147483645 are missing.
    Chunk("lying", 0, std::numeric_limits<std::int32_t>::max(), 0, "ab");
    Chunk("lying", std::numeric_limits<std::int32_t>::max() - 1, std::numeric_limits<std::int32_t>::max(), 0, "cd",
          true);
    EXPECT_TRUE(Logged("[WorldFetchSync] integrity fail for lying: missing=2147483645/2147483647 chunk(s), bytes=4"));
}

TEST_F(WorldFetchSyncTest, AFifthWorldInFlightDropsTheOldestAsIncomplete)
{
    // Four unfinished worlds may be held at once, so the first chunk of w5 pushes out w1.
    for (const char* id : {"w1", "w2", "w3", "w4", "w5"})
        Chunk(id, 0, 2, 0, "ab");

    EXPECT_TRUE(Logged("[WorldFetchSync] too many worlds arriving at once; dropping the oldest transfer, w1"));
    EXPECT_EQ(Errors, (std::vector<std::string>{"w1:incomplete_transfer"}));
    // The late end of w1 must neither bring it back nor push out w2, which would then lack its own
    // first chunk.
    Chunk("w1", 1, 2, 0, "cd", true);
    Chunk("w2", 1, 2, 0, "cd", true);
    ASSERT_TRUE(AwaitReceived(1));
    Step();
    EXPECT_EQ(Received, (std::vector<std::string>{"w2"}));
}

TEST_F(WorldFetchSyncTest, TheFileIsWrittenOffTheEofsFrameAndAFailedWriteFailsTheWorld)
{
    SendThreeChunks("w", 6);
    EXPECT_TRUE(Received.empty()) << "the frame of the last chunk does not wait for the file";
    ASSERT_TRUE(AwaitReceived(1));

    // A file where the cache folder belongs makes the write fail.
    std::filesystem::remove_all(DataDir / "worlds_cache");
    // WriteAtomic gives a false value on success, so this asserts that the blocking file is really
    // there.
    ASSERT_FALSE(engine::Files::WriteAtomic(DataDir / "worlds_cache", "in the way"));
    SendThreeChunks("v", 6);
    ASSERT_TRUE(RunUntil([&] { return !Errors.empty(); }, 10, 0));
    EXPECT_EQ(Errors, (std::vector<std::string>{"v:write_failed"}));
    EXPECT_TRUE(Logged("[WorldFetchSync] write failed for v: "));
    // Only the world written before the folder was blocked counts as received.
    EXPECT_EQ(Received.size(), 1U);
}

TEST_F(WorldFetchSyncTest, AComponentDestroyedWhileItsFileIsWrittenRaisesNothing)
{
    SendThreeChunks("w", 6);
    engine::Destroy(&Fetch);
    // Destroy takes effect at the end of the frame. Running only that part removes the component
    // without an update that could raise the result first.
    World().RunEndOfFrame(); // gone before any frame could hand the result over
    Step(1.0 / 72, 5);
    EXPECT_TRUE(Received.empty() && Errors.empty());
    EXPECT_EQ(engine::Files::ReadBytes(DataDir / "worlds_cache" / "w"), "abcdef") << "the write it began still ends";
}

} // namespace
