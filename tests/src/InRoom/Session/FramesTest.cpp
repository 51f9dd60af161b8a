/*
 * Checks three packet layouts at byte level: a kind with a length and payload, a kind with a peer
 * id followed by a body, and a kind with a header and raw bytes under one total length. The
 * readers run through tables of whole, cut short and contradictory packets, where no value means
 * refused and an empty string means read but empty. The writers are then read back and pushed one
 * byte past the largest length.
 */
#include "InRoom/Session/Frames.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace quamel;

namespace {

engine::Bytes Of(std::initializer_list<int> bytes)
{
    engine::Bytes out;
    for (int byte : bytes)
        out.push_back(static_cast<std::uint8_t>(byte));
    return out;
}

engine::Bytes Append(engine::Bytes head, std::string_view tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

std::optional<std::string> Text(const std::optional<engine::ByteView>& bytes)
{
    // A refusal stays apart from an empty payload, since an optional without a value does not
    // equal one that holds "".
    if (!bytes)
        return std::nullopt;
    return std::string(engine::AsText(*bytes));
}

struct FrameCase {
    const char* Name;
    engine::Bytes Packet;
    /// None: the reader refuses the packet.
    std::optional<std::string> First;
    // The peer id's body or the chunk's raw bytes; a payload frame has no second part, so its
    // table leaves this unset.
    std::optional<std::string> Second;
};

TEST(FramesTest, PacketFramesReadOnlyTheStatedPayloadAndRefuseCutShortOnes)
{
    // Length bytes 1 and 1 mean 1 + 256 = 257, so this payload is read whole only if the high byte
    // is counted as well.
    const std::string long257(257, 'x');
    const FrameCase cases[] = {
        {"empty", {}, std::nullopt, std::nullopt},
        {"head cut short", Of({2, 0}), std::nullopt, std::nullopt},
        {"empty payload", Of({2, 0, 0}), "", std::nullopt},
        {"payload one byte short", Append(Of({2, 3, 0}), "ab"), std::nullopt, std::nullopt},
        {"trailing bytes ignored", Append(Of({2, 2, 0}), "abc"), "ab", std::nullopt},
        {"length is little-endian", Append(Of({2, 1, 1}), long257), long257, std::nullopt},
        {"largest length, nothing behind it", Of({2, 0xFF, 0xFF, 1, 2}), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Text(PacketFrame::ReadPayload(c.Packet, 2)), c.First);
    }
    EXPECT_FALSE(PacketFrame::ReadPayload(Of({3, 0, 0}), 2)) << "another kind";
}

TEST(FramesTest, PeerPrefixedFramesSplitThePeerIdFromTheBody)
{
    // The length covers the peer id alone and the body is whatever follows it: in "pqbody" with
    // length 2 the id is "pq" and the body "body".
    const FrameCase cases[] = {
        {"head cut short", Of({1, 2}), std::nullopt, std::nullopt},
        {"peer id cut short", Append(Of({1, 3, 0}), "pq"), std::nullopt, std::nullopt},
        {"no peer, no body", Of({1, 0, 0}), "", ""},
        {"peer and body", Append(Of({1, 2, 0}), "pqbody"), "pq", "body"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto frame = PeerPrefixedFrame::Read(c.Packet);
        EXPECT_EQ(frame ? std::optional(std::string(frame->PeerId)) : std::nullopt, c.First);
        EXPECT_EQ(frame ? std::optional(std::string(engine::AsText(frame->Body))) : std::nullopt, c.Second);
    }
}

TEST(FramesTest, ChunkFramesRefuseEveryLengthThatDoesNotHold)
{
    // The first length, A, counts the two bytes of the header length, the header and the raw part.
    // In the last case A is 7 = 2 + 2 + 3, so the frame ends after A + 3 = 10 bytes and "XX" lies
    // outside it. With A at 3, a header of 2 does not fit, because 2 + 2 is 4.
    const FrameCase cases[] = {
        {"shorter than both length fields", Of({12, 2, 0, 0}), std::nullopt, std::nullopt},
        {"A below 2", Of({12, 1, 0, 0, 0}), std::nullopt, std::nullopt},
        {"packet shorter than A + 3", Append(Of({12, 6, 0, 2, 0}), "{}r"), std::nullopt, std::nullopt},
        {"header runs past the packet", Append(Of({12, 4, 0, 9, 0}), "{}"), std::nullopt, std::nullopt},
        {"header runs past A", Append(Of({12, 3, 0, 2, 0}), "{}"), std::nullopt, std::nullopt},
        {"no header, no raw", Of({12, 2, 0, 0, 0}), "", ""},
        {"header and raw, trailing ignored", Append(Of({12, 7, 0, 2, 0}), "{}rawXX"), "{}", "raw"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto frame = ChunkFrame::Read(c.Packet);
        EXPECT_EQ(frame ? std::optional(std::string(engine::AsText(frame->Header))) : std::nullopt, c.First);
        EXPECT_EQ(frame ? std::optional(std::string(engine::AsText(frame->Raw))) : std::nullopt, c.Second);
    }
}

TEST(FramesTest, WritersReadBackAndRefuseLengthsThatWouldWrap)
{
    EXPECT_EQ(PacketFrame::Write(18, ""), Of({18, 0, 0}));
    const std::string fullPayload(MaxFrameLength, 'p');
    const auto full = PacketFrame::Write(2, fullPayload);
    EXPECT_EQ(Text(PacketFrame::ReadPayload(full, 2)), fullPayload);
    // A length of 65536 would wrap to 0 in the two length bytes, so the writer returns an empty
    // packet instead.
    EXPECT_TRUE(PacketFrame::Write(2, fullPayload + "p").empty());

    const auto prefixed = PeerPrefixedFrame::Write(20, "peer", engine::AsBytes("{\"e\":1}"));
    EXPECT_EQ(std::string(PeerPrefixedFrame::Read(prefixed)->PeerId), "peer");
    EXPECT_EQ(engine::AsText(PeerPrefixedFrame::Read(prefixed)->Body), "{\"e\":1}");
    EXPECT_TRUE(PeerPrefixedFrame::Write(20, std::string(MaxFrameLength + 1, 'i'), {}).empty());

    const std::string header = "{\"id\":\"w\"}";
    // The raw part fills the frame exactly: 65535 less the 2 bytes of the header length and the
    // header's 10 leaves 65523. One more byte must be refused.
    const std::string fits(MaxFrameLength - 2 - header.size(), 'r');
    const auto chunk = ChunkFrame::Write(12, header, engine::AsBytes(fits));
    ASSERT_EQ(chunk.size(), MaxFrameLength + 3);
    EXPECT_EQ(chunk[1], 0xFF);
    EXPECT_EQ(chunk[2], 0xFF);
    EXPECT_EQ(engine::AsText(ChunkFrame::Read(chunk)->Raw), fits);
    EXPECT_TRUE(ChunkFrame::Write(12, header, engine::AsBytes(fits + "r")).empty());
}

} // namespace
