/*
 * Exercises the exchange of avatars with the host by feeding packets straight into the component
 * and reading what it sends through the simulated channel. Downloads run from a fetch request
 * through numbered chunks to a size check at the last chunk, then into the avatar library and on
 * to the listeners. The pool list carries thumbnails that are decoded over several frames. Uploads
 * go the other way, cut into chunks of a fixed budget, with a thumbnail packet after them if it
 * fits. Requests and uploads asked for while the channel is closed wait for it to open.
 */
#include "InRoom/AvatarPool/AvatarPoolSync.h"

#include "../Session/SessionFixture.h"
#include "Avatar/AvatarLibrary.h"
#include "Core/Base64.h"
#include "Core/Files.h"
#include "Core/Hash.h"
#include "Core/Json.h"
#include "Render/Image.h"
#include "Render/Texture.h"

#include <string>
#include <vector>

using namespace quamel;
using session_testing::Packet;

namespace {

class AvatarPoolSyncTest : public session_testing::SessionFixture {
protected:
    // Initialised as the fixture is constructed, which works because the base class and its
    // Session come first. It has no channel until SetUp gives it one.
    AvatarPoolSync& Pool = Session.AddComponent<AvatarPoolSync>();
    std::vector<std::string> Received;
    std::vector<std::string> Errors;
    std::string ReceivedPath;
    engine::Bytes ReceivedBytes;
    int PoolChanges = 0;

    void SetUp() override
    {
        Pool.Channel = &Channel;
        Pool.OnAvatarReceived.Subscribe(
            [this](const std::string& name, const std::string& path, engine::ByteView bytes) {
                Received.push_back(name);
                ReceivedPath = path;
                // Copied, because a view does not own its bytes and the tests read them after the
                // callback has returned.
                ReceivedBytes.assign(bytes.begin(), bytes.end());
            });
        // Name and reason are joined with a colon, so an error without a file name is recorded as
        // ":busy".
        Pool.OnAvatarError.Subscribe(
            [this](const std::string& name, const std::string& error) { Errors.push_back(name + ":" + error); });
        Pool.OnPoolChanged.Subscribe([this] { ++PoolChanges; });
    }

    // The size given is the whole avatar's, not this chunk's, and nothing checks here that it
    // matches the text sent, so a test can declare a wrong one.
    void Chunk(const std::string& name, int seq, int total, std::int64_t size, std::string_view raw, bool eof = false)
    {
        const AvatarPoolSync::ChunkHeader header{
            .file_name = name, .seq = seq, .total = total, .size = size, .eof = eof};
        Pool.OnIncoming(
            ChunkFrame::Write(AvatarPoolSync::KindAvatarChunk, engine::json::Write(header), engine::AsBytes(raw)));
    }

    /// Sends "abc", "de" and "f", the last with eof and the size given.
    void SendThreeChunks(const std::string& name, std::int64_t size = 6)
    {
        // The pieces add up to 6 bytes, so any other declared size makes the last chunk fail the
        // transfer.
        Chunk(name, 0, 3, size, "abc");
        Chunk(name, 1, 3, size, "de");
        Chunk(name, 2, 3, size, "f", true);
    }

    void List(std::string_view json) { Pool.OnIncoming(Packet(AvatarPoolSync::KindAvatarList, json)); }

    std::vector<std::string> RequestedNames() const
    {
        std::vector<std::string> names;
        for (std::size_t i = 0; i < Room.Sent.size(); ++i) {
            // Every packet sent so far has to be a fetch, so this suits only tests that upload
            // nothing.
            EXPECT_EQ(SentKind(i), AvatarPoolSync::KindAvatarFetch);
            names.push_back(engine::json::Read<AvatarPoolSync::FetchReq>(SentPayload(i)).value().file_name);
        }
        return names;
    }

    /// A grey PNG, in base64.
    static std::string PngBase64(int width = 4, int height = 4)
    {
        // Four bytes a pixel, alpha included: the default 4 by 4 image takes 64 bytes.
        const std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width * height * 4), 0x80);
        return engine::EncodeBase64(engine::Image::EncodePng(width, height, rgba));
    }
};

TEST_F(AvatarPoolSyncTest, ARepeatWithinTwoSecondsIsSuppressedAndALaterOneRestartsTheTransfer)
{
    Step();
    Pool.RequestAvatar("a.vrm");
    Chunk("a.vrm", 0, 2, 5, "abc");
    // Six steps of 0.25 s give the 1.5 s in the log line. The four steps further down bring it to
    // 2.5 s, past the two second window.
    Step(0.25, 6);
    Pool.RequestAvatar("a.vrm");
    EXPECT_TRUE(Logged("[AvatarPoolSync] suppressed duplicate request for a.vrm (1.500s after first)"));
    Step(0.25, 4);
    Pool.RequestAvatar("a.vrm");
    // The second request emptied the slots, so this last chunk finds slot 0 missing although "abc"
    // arrived earlier.
    Chunk("a.vrm", 1, 2, 5, "de", true);
    EXPECT_EQ(Errors, (std::vector<std::string>{"a.vrm:truncated"})) << "the chunk before the restart is gone";

    Pool.RequestAvatar("b.vrm");
    // This goes out at once although the previous request for it was just made, because the
    // failure in between ended that transfer. The empty name below sends nothing.
    Pool.RequestAvatar("a.vrm");
    Pool.RequestAvatar("");
    EXPECT_EQ(RequestedNames(), (std::vector<std::string>{"a.vrm", "a.vrm", "b.vrm", "a.vrm"}));
    EXPECT_EQ(CountLogged("[AvatarPoolSync] requested avatar a.vrm"), 3);
}

TEST_F(AvatarPoolSyncTest, ARequestMadeWhileTheChannelOpensGoesOutOnceItIsOpen)
{
    Room.ChannelOpen = false;
    Pool.RequestAvatar("a.vrm");
    // Neither call can send yet, and the two collapse into a single waiting request.
    Pool.RequestAvatar("a.vrm");
    EXPECT_TRUE(Room.Sent.empty());

    Room.OpenChannel();
    // Opening a second time shows that the waiting request was used up by the first.
    Room.OpenChannel();
    EXPECT_EQ(RequestedNames(), (std::vector<std::string>{"a.vrm"}));
}

TEST_F(AvatarPoolSyncTest, AReassembledAvatarIsInTheLibraryWithItsThumbnailBeforeListenersHear)
{
    const std::string thumb = PngBase64();
    // The thumbnail comes with the list, so the list has to arrive before the chunks for the
    // library entry to receive it.
    List(R"([{"file_name":"a.vrm","size":6,"thumb_b64":")" + thumb + R"(","thumb_mime":"image/png"}])");
    std::optional<AvatarLibrary::Entry> seen;
    Pool.OnAvatarReceived.Subscribe([&](const std::string& name, const std::string&, engine::ByteView) {
        // Looked up inside the callback, so it records whether the entry existed at that moment
        // and not merely by the end of the test.
        seen = AvatarLibrary::FindByFileName(name);
    });

    SendThreeChunks("a.vrm");
    // Taken as the start of a new transfer, this lone last chunk would fail as truncated; the
    // empty error list below rules that out.
    Chunk("a.vrm", 2, 3, 6, "f", true);

    EXPECT_EQ(Received, (std::vector<std::string>{"a.vrm"})) << "a repeat after completion is ignored";
    const std::string hash = engine::Sha256Hex(std::string_view("abcdef"));
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->hash, hash);
    EXPECT_EQ(seen->source, "host");
    EXPECT_EQ(engine::AsText(ReceivedBytes), "abcdef");
    EXPECT_EQ(ReceivedPath, AvatarLibrary::PathFor(hash)->string());
    EXPECT_EQ(engine::Files::ReadBytes(ReceivedPath), "abcdef");
    EXPECT_EQ(AvatarLibrary::ThumbBytesFor(hash), engine::DecodeBase64(thumb));
    EXPECT_TRUE(Logged("[AvatarPoolSync] received a.vrm (6 bytes) → library hash=" + hash));
    EXPECT_TRUE(Errors.empty());
}

TEST_F(AvatarPoolSyncTest, ARepeatedChunkReplacesTheFirstCopy)
{
    Chunk("a.vrm", 0, 3, 6, "abc");
    // "xy" holds slot 1 until "de" replaces it. Counting each arrival instead of each slot would
    // give 11 bytes against the declared 6.
    Chunk("a.vrm", 1, 3, 6, "xy");
    SendThreeChunks("a.vrm");
    EXPECT_EQ(engine::AsText(ReceivedBytes), "abcdef");
}

TEST_F(AvatarPoolSyncTest, AGapOrAWrongSizeAtTheLastChunkFailsAsTruncatedAndForgetsTheTransfer)
{
    Chunk("gap.vrm", 0, 3, 6, "abc");
    // Slot 1 stays empty. The log reports 3 slots but only 3 bytes, so the count stops at the gap
    // and leaves out the "f" behind it.
    Chunk("gap.vrm", 2, 3, 6, "f", true);
    SendThreeChunks("short.vrm", 7);
    // The size that counts is the last chunk's, not the first's.
    Chunk("late.vrm", 0, 2, 99, "abc");
    Chunk("late.vrm", 1, 2, 5, "de", true);

    EXPECT_TRUE(Logged("[AvatarPoolSync] gap.vrm reassembly incomplete (chunks=3, bytes=3, declared=6); rejecting."));
    EXPECT_TRUE(Logged("[AvatarPoolSync] short.vrm reassembly incomplete (chunks=3, bytes=6, declared=7); rejecting."));
    EXPECT_EQ(Errors, (std::vector<std::string>{"gap.vrm:truncated", "short.vrm:truncated"}));
    EXPECT_EQ(Received, (std::vector<std::string>{"late.vrm"}));

    // The old slots are gone, so all three chunks are sent again and complete under the same name.
    SendThreeChunks("gap.vrm");
    EXPECT_EQ(Received, (std::vector<std::string>{"late.vrm", "gap.vrm"})) << "a failed transfer starts anew";
}

TEST_F(AvatarPoolSyncTest, ChunksOutsideTheSlotsAreDroppedAndLeaveTheTransferOpen)
{
    Chunk("a.vrm", 0, 3, 6, "abc");
    // The eof mark on a chunk that fits no slot must not end the transfer; the two valid chunks
    // further down still complete it.
    Chunk("a.vrm", 3, 3, 6, "zz", true);
    Chunk("a.vrm", -1, 3, 6, "zz", true);
    EXPECT_TRUE(Logged("[AvatarPoolSync] chunk seq out of range: 3/3"));
    EXPECT_TRUE(Logged("[AvatarPoolSync] chunk seq out of range: -1/3"));
    Chunk("a.vrm", 1, 3, 6, "de");
    Chunk("a.vrm", 2, 3, 6, "f", true);
    EXPECT_EQ(Received, (std::vector<std::string>{"a.vrm"}));

    // The first chunk fixes the slot count at 0, so no seq can fit, and the total of 5 in the next
    // one does not change that.
    Chunk("none.vrm", 0, 0, 1, "a", true);
    Chunk("none.vrm", 0, 5, 1, "a", true);
    EXPECT_EQ(CountLogged("[AvatarPoolSync] chunk seq out of range: 0/0"), 2) << "later chunks keep the slot count";
    EXPECT_TRUE(Errors.empty());
}

TEST_F(AvatarPoolSyncTest, AnAvatarOverOneHundredMebibytesFailsAsTruncated)
{
    // One byte over the bound, and only declared: four real bytes are sent. A size mismatch alone
    // would fail as truncated too, so the log line is what proves the bound was applied.
    const auto tooLarge = static_cast<std::int64_t>(AvatarPoolSync::MaxAvatarBytes) + 1;
    Chunk("huge.vrm", 0, 2, tooLarge, "ab");
    Chunk("huge.vrm", 1, 2, tooLarge, "cd", true);
    EXPECT_EQ(Errors, (std::vector<std::string>{"huge.vrm:truncated"}));
    EXPECT_TRUE(Logged("[AvatarPoolSync] huge.vrm is larger than an avatar may be"));

    // Within the bound the same file goes through.
    Pool.RequestAvatar("huge.vrm");
    Chunk("huge.vrm", 0, 2, 4, "ab");
    Chunk("huge.vrm", 1, 2, 4, "cd", true);
    EXPECT_EQ(Received, (std::vector<std::string>{"huge.vrm"}));
}

TEST_F(AvatarPoolSyncTest, TheHostsRefusalEndsTheTransferWithItsReason)
{
    Chunk("a.vrm", 0, 2, 4, "ab");
    Pool.OnIncoming(Packet(AvatarPoolSync::KindAvatarError, R"({"file_name":"a.vrm","error":"not_found"})"));
    // A missing reason is reported as "unknown" and a missing name as an empty one, while the text
    // below that is not JSON reports nothing.
    Pool.OnIncoming(Packet(AvatarPoolSync::KindAvatarError, R"({"file_name":"b.vrm"})"));
    Pool.OnIncoming(Packet(AvatarPoolSync::KindAvatarError, R"({"error":"busy"})"));
    Pool.OnIncoming(Packet(AvatarPoolSync::KindAvatarError, "not json"));
    // The refusal dropped the chunk held in slot 0, so this one starts a transfer with a gap and
    // fails at once.
    Chunk("a.vrm", 1, 2, 4, "cd", true);

    EXPECT_TRUE(Logged("[AvatarPoolSync] host error for a.vrm: not_found"));
    EXPECT_EQ(Errors, (std::vector<std::string>{"a.vrm:not_found", "b.vrm:unknown", ":busy", "a.vrm:truncated"}));
}

TEST_F(AvatarPoolSyncTest, ThePoolListReplacesTheLastAndItsThumbnailsDecodeOneAFrame)
{
    const std::string thumb = PngBase64();
    // The entries cover a good thumbnail, none at all, base64 that holds no image, text that is
    // not base64, and an image 4096 pixels wide.
    List(R"([{"file_name":"a.vrm","size":1,"thumb_b64":")" + thumb
         + R"(","thumb_mime":"image/png"},)"
           R"({"file_name":"b.vrm","size":2},)"
           R"({"file_name":"c.vrm","size":3,"thumb_b64":"bm90IGFuIGltYWdl","thumb_mime":"image/png"},)"
           R"({"file_name":"d.vrm","size":4,"thumb_b64":"!!","thumb_mime":"image/png"},)"
           R"({"file_name":"e.vrm","size":5,"thumb_b64":")"
         + PngBase64(4096, 1) + R"(","thumb_mime":"image/png"}])");
    ASSERT_EQ(Pool.Pool().size(), 5U);
    EXPECT_EQ(PoolChanges, 2) << "the list, and the first entry's thumbnail at once";
    EXPECT_TRUE(Logged("[AvatarPoolSync] pool updated: 5 avatar(s) available"));
    EXPECT_TRUE(AvatarPoolSync::PoolKeyFor("ab") == "ab.vrm" && Pool.PoolHas("c.vrm") && !Pool.PoolHas("f.vrm"));

    // Enough frames to get through the whole list; the completion message checked below is written
    // within them.
    Step(1.0 / 72, 7);
    ASSERT_TRUE(Pool.Pool()[0].Thumbnail);
    EXPECT_EQ(Pool.Pool()[0].Thumbnail->Name, "AvatarThumb_a.vrm");
    EXPECT_EQ(Pool.Pool()[0].Thumbnail->Width(), 4);
    EXPECT_FALSE(Pool.Pool()[2].Thumbnail);
    EXPECT_TRUE(Logged("[AvatarPoolSync] LoadImage failed for c.vrm"));
    EXPECT_TRUE(Logged("[AvatarPoolSync] thumbnail decode d.vrm: "));
    // Far wider than any tile, so it is not decoded on the main thread.
    EXPECT_TRUE(Logged("[AvatarPoolSync] LoadImage failed for e.vrm"));
    EXPECT_FALSE(Pool.Pool()[4].Thumbnail);
    // The 4 counts entries that came with thumbnail text, including those whose decoding failed;
    // only b.vrm had none.
    EXPECT_TRUE(Logged("[AvatarPoolSync] background thumbnail decode complete: 4/5 entries had inline thumbnails"));
    // Three more notifications came during those frames, although c.vrm and e.vrm ended without a
    // thumbnail.
    EXPECT_EQ(PoolChanges, 5);

    // The count goes from 5 to 6 over this list and the empty one after it, so an unreadable list
    // notifies nobody.
    List("{\"not\":\"a list\"}");
    EXPECT_TRUE(Logged("[AvatarPoolSync] list parse failed: "));
    EXPECT_EQ(Pool.Pool().size(), 5U) << "an unreadable list keeps the last one";
    List("[]");
    EXPECT_TRUE(Pool.Pool().empty());
    EXPECT_EQ(PoolChanges, 6);
}

TEST_F(AvatarPoolSyncTest, ANewerListStopsTheDecodingOfTheOlderOne)
{
    const std::string thumb = PngBase64();
    std::string entries;
    for (int i = 0; i < 5; ++i)
        entries += std::string(i ? "," : "") + R"({"file_name":"old)" + std::to_string(i) + R"(.vrm","thumb_b64":")"
                   + thumb + R"("})";
    List("[" + entries + "]");
    // A single frame leaves most of the five old thumbnails undecoded when the newer list arrives.
    Step();
    List(R"([{"file_name":"new.vrm","thumb_b64":")" + thumb + R"("}])");
    Step(1.0 / 72, 8);
    EXPECT_TRUE(Logged("[AvatarPoolSync] background thumbnail decode complete: 1/1 entries had inline thumbnails"));
    // A decoding of the old list that carried on would write a second completion message within
    // the eight frames.
    EXPECT_EQ(CountLogged("background thumbnail decode complete"), 1);
}

TEST_F(AvatarPoolSyncTest, AThumbnailMessageFillsItsEntryAtOnce)
{
    List(R"([{"file_name":"a.vrm","size":1}])");
    // The list has already raised a notification, so only the difference from here on counts.
    const int before = PoolChanges;
    Pool.OnIncoming(Packet(AvatarPoolSync::KindAvatarThumbnail,
                           R"({"file_name":"a.vrm","mime":"image/png","b64":")" + PngBase64() + R"("})"));
    ASSERT_TRUE(Pool.Pool()[0].Thumbnail);
    EXPECT_EQ(Pool.Pool()[0].thumb_mime, "image/png");
    EXPECT_EQ(PoolChanges, before + 1);

    // Neither an unknown file nor a cut message may notify, which the unchanged count at the end
    // shows.
    Pool.OnIncoming(Packet(AvatarPoolSync::KindAvatarThumbnail, R"({"file_name":"z.vrm","mime":"","b64":""})"));
    Pool.OnIncoming(Packet(AvatarPoolSync::KindAvatarThumbnail, R"({"file_name":)"));
    EXPECT_TRUE(Logged("[AvatarPoolSync] thumbnail for unknown file 'z.vrm'"));
    EXPECT_TRUE(Logged("[AvatarPoolSync] thumbnail parse failed: "));
    EXPECT_EQ(PoolChanges, before + 1);
}

TEST_F(AvatarPoolSyncTest, ForeignKindsCutPacketsAndUnreadableHeadersLeaveItWorking)
{
    Pool.OnIncoming(Packet(14, ""));
    EXPECT_TRUE(Logged("[AvatarPoolSync] unexpected kind 0x0E"));
    Pool.OnIncoming(ChunkFrame::Write(AvatarPoolSync::KindAvatarChunk, "{\"file_name\":", engine::AsBytes("x")));
    EXPECT_TRUE(Logged("[AvatarPoolSync] chunk header parse failed: "));

    // Every cut of every packet kind it reads.
    const AvatarPoolSync::ChunkHeader header{.file_name = "a.vrm", .seq = 0, .total = 1, .size = 2, .eof = true};
    // The order matters: the checks at the end take the upload acknowledgement from the back and
    // the complete chunk from the front.
    const std::vector<engine::Bytes> whole{
        ChunkFrame::Write(AvatarPoolSync::KindAvatarChunk, engine::json::Write(header), engine::AsBytes("ab")),
        Packet(AvatarPoolSync::KindAvatarList, R"([{"file_name":"a.vrm"}])"),
        Packet(AvatarPoolSync::KindAvatarError, R"({"file_name":"a.vrm","error":"x"})"),
        Packet(AvatarPoolSync::KindAvatarThumbnail, R"({"file_name":"a.vrm","mime":"","b64":""})"),
        Packet(AvatarPoolSync::KindAvatarUploadAck, R"({"file_name":"a.vrm","hash":"h"})"),
    };
    // The length stays below the packet's size, so no whole packet is delivered here. A chunk cut
    // within its two raw bytes has to be refused as a frame; accepted as a short last chunk, it
    // would add a truncated error.
    for (const engine::Bytes& packet : whole)
        for (std::size_t length = 0; length < packet.size(); ++length)
            Pool.OnIncoming(engine::ByteView(packet).first(length));
    EXPECT_TRUE(Received.empty() && Errors.empty() && Pool.Pool().empty());

    Pool.OnIncoming(whole.back());
    EXPECT_TRUE(Logged("[AvatarPoolSync] host ack'd upload a.vrm hash=h"));
    // A single chunk that is both first and last completes the avatar, which shows that the cuts
    // left no half-built transfer under its name.
    Pool.OnIncoming(whole.front());
    EXPECT_EQ(Received, (std::vector<std::string>{"a.vrm"}));
}

// Reads back what the component sent to the host, split into header and raw size, and fills the
// library with avatars to upload.
class AvatarPoolUploadTest : public AvatarPoolSyncTest {
protected:
    struct SentChunk {
        std::uint8_t Kind = 0;
        std::string Header;
        std::size_t Raw = 0;
    };

    std::vector<SentChunk> SentChunks() const
    {
        std::vector<SentChunk> chunks;
        for (const engine::Bytes& packet : Room.Sent) {
            const auto frame = ChunkFrame::Read(packet);
            EXPECT_TRUE(frame);
            // A failed expectation does not leave the function, and a fatal assertion cannot be
            // used in one that returns a value, so the frame is tested again before it is read.
            if (frame)
                chunks.push_back({frame->Kind, std::string(engine::AsText(frame->Header)), frame->Raw.size()});
        }
        return chunks;
    }

    std::vector<AvatarPoolSync::UploadHeader> UploadHeaders() const
    {
        std::vector<AvatarPoolSync::UploadHeader> headers;
        // Thumbnail packets are left out, so an index here matches one in SentChunks only as long
        // as no thumbnail was sent before it.
        for (const SentChunk& chunk : SentChunks())
            if (chunk.Kind == AvatarPoolSync::KindAvatarUpload)
                headers.push_back(engine::json::Read<AvatarPoolSync::UploadHeader>(chunk.Header).value());
        return headers;
    }

    static std::string AddAvatar(std::size_t size, std::optional<std::size_t> thumbSize = std::nullopt)
    {
        // Distinct bytes for each size and thumbnail, so that each is an avatar of its own.
        const std::string tag = std::to_string(size) + "-" + std::to_string(thumbSize.value_or(0));
        std::string bytes(size, 'v');
        // Cutting the tag to the size keeps the length exact for tiny avatars. The two 100-byte
        // avatars of the thumbnail test start with "100-14335" and "100-14336", so their hashes
        // differ.
        bytes.replace(0, std::min(size, tag.size()), tag.substr(0, size));
        const std::string thumb(thumbSize.value_or(0), 't');
        return AvatarLibrary::Add(engine::AsBytes(bytes), "Mine.vrm", "test", "", "",
                                  thumbSize ? std::optional<engine::ByteView>(engine::AsBytes(thumb)) : std::nullopt,
                                  thumbSize ? "image/png" : "")
            .hash;
    }
};

TEST_F(AvatarPoolUploadTest, AnAvatarGoesUpInChunksOfTheBudgetTheLastMarkedEof)
{
    struct SplitCase {
        std::size_t Size;
        std::vector<std::size_t> Chunks;
    };
    // The budget is 14336 raw bytes a chunk: one byte more spills into a second chunk of 1 byte.
    // 12 bytes is the smallest size accepted, as 11 are refused further down.
    const SplitCase cases[] = {
        {14336, {14336}},
        {14337, {14336, 1}},
        {12, {12}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.Size);
        // Packets from the previous case would otherwise be counted with this one's.
        Room.Sent.clear();
        const std::string hash = AddAvatar(c.Size);
        Pool.PushLibraryAvatarToHost(hash);
        const auto headers = UploadHeaders();
        const auto chunks = SentChunks();
        ASSERT_EQ(headers.size(), c.Chunks.size());
        for (std::size_t i = 0; i < headers.size(); ++i) {
            EXPECT_EQ(headers[i].file_name, hash + ".vrm");
            EXPECT_EQ(headers[i].hash, hash);
            EXPECT_EQ(headers[i].seq, static_cast<int>(i));
            EXPECT_EQ(headers[i].total, static_cast<int>(c.Chunks.size()));
            // Each header repeats the size of the whole avatar, while the raw bytes checked below
            // are the chunk's own.
            EXPECT_EQ(headers[i].size, static_cast<std::int64_t>(c.Size));
            EXPECT_EQ(headers[i].eof, i + 1 == c.Chunks.size());
            EXPECT_EQ(chunks[i].Raw, c.Chunks[i]);
        }
        EXPECT_TRUE(Logged("[AvatarPoolSync] pushed library avatar poolKey=" + hash + ".vrm (hash=" + hash
                           + ", 'Mine.vrm', " + std::to_string(c.Size) + " bytes) to host in "
                           + std::to_string(c.Chunks.size()) + " chunks"));
    }

    Room.Sent.clear();
    Pool.PushLibraryAvatarToHost(AddAvatar(20'000'000));
    // 1395 full chunks hold 19,998,720 bytes, and the remaining 1,280 need one more.
    EXPECT_EQ(Room.Sent.size(), 1396U);
    EXPECT_TRUE(UploadHeaders().back().eof);
}

TEST_F(AvatarPoolUploadTest, AnAvatarIsUploadedOnceAVisitWithAThumbnailThatFitsOneChunk)
{
    const std::string fits = AddAvatar(100, 14335);
    Pool.PushLibraryAvatarToHost(fits);
    // The second push adds nothing: the two packets counted below are one avatar chunk and its
    // thumbnail.
    Pool.PushLibraryAvatarToHost(fits);
    auto chunks = SentChunks();
    ASSERT_EQ(chunks.size(), 2U);
    EXPECT_EQ(chunks[1].Kind, AvatarPoolSync::KindAvatarUploadThumb);
    EXPECT_EQ(chunks[1].Raw, 14335U);
    const auto thumbHeader = engine::json::Read<AvatarPoolSync::UploadThumbHeader>(chunks[1].Header).value();
    EXPECT_EQ(thumbHeader.file_name, fits + ".vrm");
    EXPECT_EQ(thumbHeader.mime, "image/png");
    EXPECT_EQ(thumbHeader.size, 14335);
    // The avatar's own header already announces the thumbnail's type, ahead of the packet that
    // carries it.
    EXPECT_EQ(UploadHeaders().at(0).thumb_mime, "image/png");

    Room.Sent.clear();
    // A thumbnail of exactly 14336 bytes is one too many, although an avatar chunk may be that
    // long. The avatar itself still goes up.
    Pool.PushLibraryAvatarToHost(AddAvatar(100, 14336));
    chunks = SentChunks();
    ASSERT_EQ(chunks.size(), 1U);
    EXPECT_EQ(chunks[0].Kind, AvatarPoolSync::KindAvatarUpload);
}

TEST_F(AvatarPoolUploadTest, AnUploadAskedForBeforeTheChannelIsOpenGoesOutWhenItOpens)
{
    // On joining the upload is asked for while "transforms" is still opening; a packet sent then is lost.
    const std::string hash = AddAvatar(20000);
    Room.ChannelOpen = false;
    Pool.PushLibraryAvatarToHost(hash);
    // Asking twice while the channel is closed must lead to one upload: 20000 bytes are 14336 and
    // 5664, so two packets in all.
    Pool.PushLibraryAvatarToHost(hash);
    EXPECT_TRUE(Room.Sent.empty());

    Room.OpenChannel();
    EXPECT_EQ(UploadHeaders().size(), 2U) << "it was not counted as done while nothing went out";
    // Now the upload counts as done, so neither another opening nor another push sends it again.
    Room.OpenChannel();
    Pool.PushLibraryAvatarToHost(hash);
    EXPECT_EQ(Room.Sent.size(), 2U);
}

TEST_F(AvatarPoolUploadTest, AnUnknownOrTooSmallAvatarIsNotUploaded)
{
    Pool.PushLibraryAvatarToHost(std::string(64, 'a'));
    EXPECT_TRUE(Logged("[AvatarPoolSync] PushLibraryAvatarToHost: no entry for hash " + std::string(64, 'a')));
    // 11 bytes, one short of the smallest avatar that is uploaded.
    const std::string small = AvatarLibrary::Add(engine::AsBytes("elevenbytes"), "S.vrm", "t", "", "", {}, "").hash;
    Pool.PushLibraryAvatarToHost(small);
    EXPECT_TRUE(Logged("[AvatarPoolSync] PushLibraryAvatarToHost: empty/too-small bytes for hash " + small));

    Pool.Channel = nullptr;
    // The avatar is valid and large enough, so the missing channel is the only reason nothing is
    // sent.
    Pool.PushLibraryAvatarToHost(AddAvatar(100));
    EXPECT_TRUE(Room.Sent.empty());
}

} // namespace
