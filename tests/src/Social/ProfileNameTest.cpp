/*
 * Checks how profile names are cleaned and how the social client builds its base address and user
 * paths, with tables of inputs and expected results and no network call.
 */
#include "Social/ProfileNameFlow.h"
#include "Social/SocialClient.h"

#include <gtest/gtest.h>

using namespace quamel;

namespace {

TEST(ProfileNameFlow, SanitizeCleansNames)
{
    const std::string emoji = "\xF0\x9F\x98\x80"; // two UTF-16 units
    // Spaces are trimmed before control characters are removed, which is why "Ann \x07" keeps its
    // inner space. The limit is 32 UTF-16 units and never splits a character: 31 + 2 units drops
    // the emoji whole, 30 + 2 just fits.
    const struct {
        std::string raw;
        std::optional<std::string> clean;
    } cases[] = {
        {"   ", std::nullopt},
        {"\x01\x02", std::nullopt},
        {"  Ann  ", "Ann"},
        {"A\tB", "AB"},
        {"Ann \x07", "Ann "},
        {std::string(40, 'x'), std::string(32, 'x')},
        {std::string(31, 'x') + emoji, std::string(31, 'x')},
        {std::string(30, 'x') + emoji, std::string(30, 'x') + emoji},
    };
    for (const auto& test : cases)
        EXPECT_EQ(ProfileNameFlow::Sanitize(test.raw), test.clean) << "raw: " << test.raw;
}

TEST(SocialClient, SignalIsTakenOffThePathOnly)
{
    // Only a closing "/signal" path segment goes; a host that begins with "signal." stays.
    const struct {
        std::string base;
        std::string stripped;
    } cases[] = {
        {"https://api.example.org/signal/", "https://api.example.org/"},
        {"https://signal.example.org", "https://signal.example.org"},
        {"https://signal.example.org/signal", "https://signal.example.org"},
        {"http://127.0.0.1:8000", "http://127.0.0.1:8000"},
        {"", ""},
    };
    for (const auto& test : cases)
        EXPECT_EQ(StripSignalPath(test.base), test.stripped) << test.base;
    EXPECT_EQ(SocialClient("https://api.example.org/signal/").BaseUrl(), "https://api.example.org");
}

TEST(SocialClient, AUserIdIsAlwaysOnePathSegment)
{
    EXPECT_EQ(SocialClient::UserPath("/api/friends/", "u1", "/accept"), "/api/friends/u1/accept");
    EXPECT_EQ(SocialClient::UserPath("/api/friends/", "../me/profile"), "/api/friends/..%2Fme%2Fprofile");
    EXPECT_EQ(SocialClient::UserPath("/api/blocks/", "a?b#c"), "/api/blocks/a%3Fb%23c");
    // Percent-encoding leaves dots as they are, and URL handling resolves "." and ".." as path
    // steps, so these ids are refused instead.
    for (const std::string bad : {"", ".", ".."})
        EXPECT_THROW(SocialClient::UserPath("/api/friends/", bad), QuamelApiClient::ApiException) << bad;
}

} // namespace
