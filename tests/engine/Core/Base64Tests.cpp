/*
 * Checks that Base64 encoding and decoding undo each other on known vectors and on every byte
 * value, and that malformed text decodes to a false result instead of partial bytes.
 */
#include "Core/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

TEST(CoreBase64, KnownVectorsEncodeAndReadBackWithOrWithoutPadding)
{
    // RFC 4648's own vectors.
    const std::vector<std::pair<std::string, std::string>> vectors{
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        SCOPED_TRACE(plain);
        EXPECT_EQ(EncodeBase64(AsBytes(plain)), encoded);
        EXPECT_EQ(DecodeBase64(encoded), Bytes(plain.begin(), plain.end()));
        // Without an equals sign, find gives npos and substr keeps the whole text, so "Zm9v" is
        // simply decoded twice.
        const std::string unpadded = encoded.substr(0, encoded.find('='));
        EXPECT_EQ(DecodeBase64(unpadded), Bytes(plain.begin(), plain.end()));
    }
    Bytes every(256);
    for (std::size_t i = 0; i < every.size(); ++i)
        every[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(DecodeBase64(EncodeBase64(every)), every);
}

TEST(CoreBase64, TextOutsideTheAlphabetOrALoneSixBitsReadsAsNothing)
{
    // "Z" and "Zm9vY" leave one character after the groups of four, which is too few bits for a
    // byte. The explicit length 4 keeps the NUL inside the last case.
    const std::vector<std::string> cases{"Zm9v!", "Zm 9v", "Z", "Zm9vY", "Zm9v\xC3\xA9", std::string("Zm\0v", 4)};
    for (const std::string& bad : cases) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(DecodeBase64(bad));
    }
}

} // namespace
