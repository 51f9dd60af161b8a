/*
 * Checks SHA-256 digests, hex output, random bytes and GUID text. Digests are compared with
 * published vectors, while the random functions can only be tested by shape and by how unlikely a
 * repeat is.
 */
#include "Core/Hash.h"

#include <gtest/gtest.h>
#include <set>

using namespace engine;

namespace {

TEST(CoreHash, Sha256MatchesKnownVectors)
{
    // The 56-byte input needs a second 64-byte block, since the marker byte and the 8-byte length
    // no longer fit: 56 + 1 + 8 = 65. The million letters run through many blocks.
    const std::vector<std::pair<std::string, std::string>> vectors{
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1'000'000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& [input, expected] : vectors) {
        // The message shows 16 characters at most, to keep the million-letter input out of the
        // log.
        EXPECT_EQ(Sha256Hex(input), expected) << input.substr(0, 16);
        const std::vector<std::uint8_t> bytes(input.begin(), input.end());
        EXPECT_EQ(ToHex(Sha256(bytes)), expected);
    }
}

TEST(CoreHash, ToHexWritesTwoLowerCaseDigitsAByte)
{
    const std::vector<std::uint8_t> bytes{0x00, 0x0a, 0xf0, 0xff, 0x7b};
    EXPECT_EQ(ToHex(bytes), "000af0ff7b");
    EXPECT_EQ(ToHex({}), "");
}

TEST(CoreHash, RandomBytesAreFreshEachCall)
{
    const auto first = RandomBytes(32);
    const auto second = RandomBytes(32);
    ASSERT_EQ(first.size(), 32U);
    ASSERT_EQ(second.size(), 32U);
    EXPECT_NE(first, second);

    std::array<std::uint8_t, 4096> buffer{};
    ASSERT_TRUE(RandomBytes(buffer));
    const std::set<std::uint8_t> distinct(buffer.begin(), buffer.end());
    // With 4096 uniform draws, a given byte value is missing with a chance of about e^-16, so
    // nearly all 256 should turn up and 200 leaves a wide margin.
    EXPECT_GT(distinct.size(), 200U);
}

TEST(CoreHash, GuidsAreVersionFourHexWithoutHyphens)
{
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string guid = NewGuidHex();
        ASSERT_EQ(guid.size(), 32U);
        EXPECT_EQ(guid.find_first_not_of("0123456789abcdef"), std::string::npos) << guid;
        // Digit 12 holds the version. Digit 16 starts with the variant bits 10, which leaves only
        // 8, 9, a or b.
        EXPECT_EQ(guid[12], '4') << guid;
        EXPECT_NE(std::string("89ab").find(guid[16]), std::string::npos) << guid;
        seen.insert(guid);
    }
    EXPECT_EQ(seen.size(), 1000U);
}

} // namespace
