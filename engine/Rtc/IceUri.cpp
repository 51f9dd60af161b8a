#include "Rtc/IceUri.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace engine {
namespace {

struct Scheme {
    std::string_view Prefix;
    std::string_view Name;
    bool Turn;
};

constexpr Scheme Schemes[] = {
    {"stun:", "stun", false},
    {"stuns:", "stuns", false},
    {"turn:", "turn", true},
    {"turns:", "turns", true},
};

bool IsUnreserved(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

std::string PercentEncoded(std::string_view text)
{
    std::string out;
    for (const unsigned char c : text)
        out += IsUnreserved(c) ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
    return out;
}

bool IsHost(std::string_view host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return std::all_of(host.begin() + 1, host.end() - 1,
                           [](unsigned char c) { return std::isxdigit(c) || c == ':' || c == '.'; });
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-';
    });
}

bool IsPort(std::string_view port)
{
    return !port.empty() && port.size() <= 5
           && std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })
           && std::stoi(std::string(port)) <= 65535;
}

// "host", "host:port", "[v6]" or "[v6]:port".
bool IsHostAndPort(std::string_view authority)
{
    const auto close = authority.rfind(']');
    const auto colon = authority.rfind(':');
    if (colon == std::string_view::npos || (close != std::string_view::npos && colon < close))
        return IsHost(authority);
    return IsHost(authority.substr(0, colon)) && IsPort(authority.substr(colon + 1));
}

} // namespace

std::optional<std::string> IceServerUri(std::string_view url, std::string_view username, std::string_view credential)
{
    const auto scheme = std::find_if(std::begin(Schemes), std::end(Schemes),
                                     [&](const Scheme& s) { return url.starts_with(s.Prefix); });
    if (scheme == std::end(Schemes))
        return std::nullopt;
    std::string_view rest = url.substr(scheme->Prefix.size());
    std::string_view query;
    if (const auto mark = rest.find('?'); mark != std::string_view::npos) {
        query = rest.substr(mark + 1);
        rest = rest.substr(0, mark);
        if (!scheme->Turn || (query != "transport=udp" && query != "transport=tcp"))
            return std::nullopt;
    }
    if (!IsHostAndPort(rest))
        return std::nullopt;
    std::string uri = fmt::format("{}://", scheme->Name);
    if (scheme->Turn)
        uri += fmt::format("{}:{}@", PercentEncoded(username), PercentEncoded(credential));
    uri += rest;
    if (!query.empty())
        uri += fmt::format("?{}", query);
    return uri;
}

bool IsTurnUri(std::string_view uri)
{
    return uri.starts_with("turn");
}

} // namespace engine
