/*
 * Checks how a GLB container is split into its JSON and binary chunks, and how an image's bytes
 * are then located through its buffer view. Small files are built in memory, damaged one field at
 * a time and read under three sets of checks that differ in minimum size and in what they demand
 * of the binary chunk. The image test passes the start of the binary data in by hand, apart from
 * any container.
 */
#include "Worlds/GlbFile.h"

#include "support/GlbBytes.h"

#include <gtest/gtest.h>

using namespace quamel;

namespace {

// The first number acts as a minimum file size: the bare 20-byte header passes here and fails the
// two checks that ask for 28.
constexpr glb::ContainerChecks Lights{20, glb::BinChunk::Ignored};
constexpr glb::ContainerChecks Rescue{28, glb::BinChunk::Required};
constexpr glb::ContainerChecks Transparency{28, glb::BinChunk::Optional};

// GLB integers are little-endian, so the lowest byte goes first whatever the host's order.
void PutU32(engine::Bytes& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

engine::Bytes WithBin()
{
    const std::uint8_t bin[] = {1, 2, 3, 4};
    return testing_support::MakeGlb(R"({"a":1})", bin);
}

struct ContainerCase {
    const char* What;
    engine::Bytes File;
    // For the light, rescue and transparency checks: -1 refused, else where the binary data starts.
    int LightsBin, RescueBin, TransparencyBin;
};

TEST(GlbFileTest, EachPassReadsTheContainerAsStrictlyAsItNeeds)
{
    const engine::Bytes jsonOnly = testing_support::MakeGlb(R"({"a":1})");
    auto badMagic = WithBin();
    badMagic[0] = 'x';
    auto badJsonType = WithBin();
    PutU32(badJsonType, 16, 0x12345678);
    auto longJson = WithBin();
    PutU32(longJson, 12, 4000);
    // Added to the 20 bytes before the JSON in 32 bits, this length would wrap to 19 and seem to
    // fit.
    auto wrappingJson = WithBin();
    PutU32(wrappingJson, 12, 0xFFFFFFFF);
    auto badBinType = WithBin();
    // The JSON takes 8 bytes with its padding, so the second chunk header starts at 28 and its
    // type sits at 32.
    PutU32(badBinType, 24 + 8, 0x12345678);
    engine::Bytes header(jsonOnly.begin(), jsonOnly.begin() + 20);
    PutU32(header, 12, 0);

    const ContainerCase cases[] = {
        {"json and bin", WithBin(), 0, 36, 36},
        {"json alone", jsonOnly, 0, -1, 0},
        {"wrong magic", badMagic, -1, -1, -1},
        {"wrong json type", badJsonType, -1, -1, -1},
        {"json longer than the file", longJson, -1, -1, -1},
        {"json length that wraps", wrappingJson, -1, -1, -1},
        {"bin chunk of another type", badBinType, 0, -1, 0},
        {"a header with empty json", header, 0, -1, -1},
        {"nothing", {}, -1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        const int expected[] = {c.LightsBin, c.RescueBin, c.TransparencyBin};
        const glb::ContainerChecks checks[] = {Lights, Rescue, Transparency};
        for (int i = 0; i < 3; ++i) {
            const auto chunks = glb::ReadChunks(c.File, checks[i]);
            EXPECT_EQ(chunks ? static_cast<int>(chunks->BinStart) : -1, expected[i]) << "checks " << i;
            if (chunks && c.File.size() > 20)
                EXPECT_EQ(chunks->Json.substr(0, 7), R"({"a":1})");
        }
    }
}

TEST(GlbFileTest, ImageBytesStayInsideTheFile)
{
    const auto document = engine::json::Read<glb::MaterialImages>(R"({
        "images":[{"bufferView":0},{"bufferView":1},{"bufferView":2},{"bufferView":3},{"bufferView":4},{},
                  {"bufferView":5}],
        "bufferViews":[{"byteOffset":2,"byteLength":4},{"byteOffset":-1,"byteLength":4},{"byteLength":0},
                       {"byteOffset":6,"byteLength":5},{"byteOffset":9223372036854775807,"byteLength":2}]})");
    ASSERT_TRUE(document);
    const std::uint8_t file[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // View 0 starts at 2 and the binary data at 1, so the four bytes run from 3 to 6.
    const auto good = document->ImageBytes(0, file, 1);
    ASSERT_TRUE(good);
    EXPECT_EQ(std::vector<std::uint8_t>(good->begin(), good->end()), (std::vector<std::uint8_t>{3, 4, 5, 6}));
    // In order: negative offset, zero length, 7 + 5 past the 11 bytes, an offset whose sum
    // overflows, no view, a view outside the list, and two images outside theirs.
    for (int image : {1, 2, 3, 4, 5, 6, 7, -1}) {
        SCOPED_TRACE(image);
        EXPECT_FALSE(document->ImageBytes(image, file, 1));
    }
    EXPECT_FALSE(document->ImageBytes(0, file, 12));
}

} // namespace
