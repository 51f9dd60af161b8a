#include "Rtc/IceUri.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct UriCase {
    const char* Url;
    const char* Username;
    const char* Credential;
    std::optional<std::string> Expected;
};

class IceServerUriTest : public ::testing::TestWithParam<UriCase> {};

TEST_P(IceServerUriTest, ReadsAsTheIceAgentExpects)
{
    const UriCase& c = GetParam();
    EXPECT_EQ(engine::IceServerUri(c.Url, c.Username, c.Credential), c.Expected) << c.Url;
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, IceServerUriTest,
    ::testing::Values(UriCase{"stun:stun.example.org:3478", "", "", "stun://stun.example.org:3478"},
                      UriCase{"stun:stun.example.org", "ignored", "ignored", "stun://stun.example.org"},
                      UriCase{"turn:10.0.0.1:3478?transport=udp", "user", "pass",
                              "turn://user:pass@10.0.0.1:3478?transport=udp"},
                      UriCase{"turns:[2001:db8::1]:5349", "u", "p", "turns://u:p@[2001:db8::1]:5349"},
                      // A login cannot move the host: its separators are encoded.
                      UriCase{"turn:relay.example.org:3478", "1700000000:alice@evil.org", "p@ss/w:rd?x",
                              "turn://1700000000%3Aalice%40evil.org:p%40ss%2Fw%3Ard%3Fx@relay.example.org:3478"},
                      UriCase{"turn:relay.example.org:3478?transport=sctp", "u", "p", std::nullopt},
                      UriCase{"stun:host:3478?transport=udp", "", "", std::nullopt},
                      UriCase{"stun:user@host:3478", "", "", std::nullopt},
                      UriCase{"stun:host:99999", "", "", std::nullopt}, UriCase{"http://host:80", "", "", std::nullopt},
                      UriCase{"stun:", "", "", std::nullopt}));

} // namespace
