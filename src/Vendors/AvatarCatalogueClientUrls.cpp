/*
 * Decides which URLs the catalogue client may fetch and derives its addresses, image types and
 * file names. ValidateUrl splits a URL with ParseAbsoluteUrl and ParseHost, then tests the scheme
 * and the host against the current Site. That Site sits in the engine's State beside the cached
 * catalogue, starts as a copy of the built-in one and is replaced by UseSite.
 */
#include "Vendors/AvatarCatalogueClient.h"

#include "Core/Context.h"
#include "Core/Text.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>
#include <stdexcept>

namespace quamel {

namespace {

std::vector<std::string> SplitSetting(std::string_view list)
{
    // Dropping empty parts matters for the suffix list: an empty suffix would match every host in
    // HostAllowed.
    return engine::Split(list, ',', engine::SplitOptions::DropEmpty);
}

struct ParsedUrl {
    std::string Scheme;
    std::string Host;
};

bool IsHostCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool IsSchemeCharacter(char c)
{
    return IsHostCharacter(c) || c == '+';
}

/// A host as the transport will read it: a name of letters, digits, "-" and non-empty labels, or a bracketed
/// address. Anything else (percent signs, back slashes, spaces) could be read otherwise by the transport, so it
/// does not parse at all.
std::optional<std::string> ParseHost(std::string_view hostAndPort)
{
    std::string_view host = hostAndPort;
    std::string_view port;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        // For "[::1]:8080" the host becomes "[::1]" with its brackets and the port ":8080"; only
        // "::1" is tested for address characters.
        port = host.substr(close + 1);
        host = host.substr(0, close + 1);
        const auto inside = host.substr(1, host.size() - 2);
        if (inside.empty() || inside.find_first_not_of("0123456789abcdefABCDEF:.") != std::string_view::npos)
            return std::nullopt;
    } else {
        // The first colon splits host and port, so "a.example:8443" gives "a.example" and ":8443".
        // An address such as "::1" without brackets leaves an empty host and fails.
        const auto colon = host.find(':');
        if (colon != std::string_view::npos) {
            port = host.substr(colon);
            host = host.substr(0, colon);
        }
        if (host.empty() || !std::all_of(host.begin(), host.end(), IsHostCharacter) || host.starts_with('.')
            || engine::Contains(host, ".."))
            return std::nullopt;
    }
    // A port keeps its colon here: ":" alone fails for its length and ":80a" for its letter. A
    // valid port is then dropped, so it plays no part in the allow-list test.
    if (!port.empty()
        && (port.size() < 2 || port.front() != ':'
            || port.substr(1).find_first_not_of("0123456789") != std::string_view::npos))
        return std::nullopt;
    return engine::ToLowerAscii(host);
}

std::optional<ParsedUrl> ParseAbsoluteUrl(std::string_view url)
{
    const bool unsafe = std::any_of(url.begin(), url.end(), [](char c) {
        // Without the cast, bytes from 0x80 up could be negative and count as control characters.
        // They may stand in a path, but ParseHost refuses them in a host.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' || byte == 0x7F || c == '\\';
    });
    const auto schemeEnd = url.find("://");
    if (unsafe || schemeEnd == std::string_view::npos || schemeEnd == 0)
        return std::nullopt;
    const auto scheme = url.substr(0, schemeEnd);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front()))
        || !std::all_of(scheme.begin(), scheme.end(), IsSchemeCharacter))
        return std::nullopt;

    auto authority = url.substr(schemeEnd + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    auto host = ParseHost(authority);
    if (!host)
        return std::nullopt;
    return ParsedUrl{engine::ToLowerAscii(scheme), std::move(*host)};
}

// The comparison is exact and ParseHost returns lower case, so the site's entries must be lower
// case to match. With the suffix ".a.example", "cdn.a.example" passes, while "a.example" and
// "xa.example" do not.
bool HostAllowed(const std::string& host, const AvatarCatalogueClient::Site& site)
{
    if (std::find(site.ExactHosts.begin(), site.ExactHosts.end(), host) != site.ExactHosts.end())
        return true;
    return std::any_of(site.Suffixes.begin(), site.Suffixes.end(), [&](const std::string& suffix) {
        return host.size() > suffix.size() && engine::EndsWith(host, suffix);
    });
}

bool IsFileNameUnit(char16_t unit)
{
    return (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') || (unit >= u'0' && unit <= u'9')
           || unit == u'_' || unit == u'-';
}

} // namespace

AvatarCatalogueClient::State& AvatarCatalogueClient::Data()
{
    return engine::Context::Current().Slot<State>();
}

const AvatarCatalogueClient::Site& AvatarCatalogueClient::BuiltInSite()
{
    static const Site site{
        QUAMEL_CATALOGUE_BASE_URL,
        SplitSetting(QUAMEL_CATALOGUE_HOSTS),
        SplitSetting(QUAMEL_CATALOGUE_HOST_SUFFIXES),
    };
    return site;
}

void AvatarCatalogueClient::UseSite(Site site)
{
    State& state = Data();
    std::lock_guard lock(state.CacheLock);
    state.CurrentSite = std::move(site);
    // This drops only the cache's own reference; a catalogue already handed out lives on with its
    // holders.
    state.Cached.reset();
}

std::string AvatarCatalogueClient::AvatarsBaseUrl()
{
    return Data().CurrentSite.BaseUrl;
}

std::string AvatarCatalogueClient::ProjectsUrl()
{
    return AvatarsBaseUrl() + "projects.json";
}

void AvatarCatalogueClient::ValidateUrl(std::string_view url)
{
    if (url.empty())
        throw std::invalid_argument("url is empty");
    const auto parsed = ParseAbsoluteUrl(url);
    if (!parsed)
        throw std::invalid_argument(fmt::format("bad url: {}", url));
    if (parsed->Scheme != "https")
        throw std::invalid_argument(fmt::format("requires https: {}", url));
    if (!HostAllowed(parsed->Host, Data().CurrentSite))
        throw std::invalid_argument(fmt::format("host not allow-listed: {}", parsed->Host));
}

std::string AvatarCatalogueClient::MimeFromUrl(std::string_view url)
{
    if (url.empty())
        return "image/png";
    // Lower case and the cut at "?" let "Face.JPG?size=256" count as JPEG. Unknown endings fall
    // back to PNG.
    std::string path = engine::ToLowerAscii(url);
    path = path.substr(0, path.find('?'));
    if (engine::EndsWith(path, ".jpg") || engine::EndsWith(path, ".jpeg"))
        return "image/jpeg";
    if (engine::EndsWith(path, ".webp"))
        return "image/webp";
    return "image/png";
}

std::string AvatarCatalogueClient::SanitiseFileName(std::string_view raw)
{
    const std::string_view source = raw.empty() ? std::string_view("avatar") : raw;
    std::string name;
    // Each UTF-16 unit gives one character, so a symbol outside the basic plane becomes two
    // underscores. "Cool Cat #1" ends up as "Cool_Cat__1.vrm".
    engine::ForEachUtf16Unit(source,
                             [&](char16_t unit) { name += IsFileNameUnit(unit) ? static_cast<char>(unit) : '_'; });
    const auto first = name.find_first_not_of('_');
    // Outer underscores go, including those of the original name: for "__ab_" first is 2, the last
    // kept index is 3 and two characters remain. A name of nothing but underscores becomes empty
    // and takes the fallback below.
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of('_') - first + 1);
    if (name.empty())
        name = "avatar";
    return name + ".vrm";
}

} // namespace quamel
