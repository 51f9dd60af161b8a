#include "Social/SocialClient.h"

#include "Bootstrap/AppEntry.h"
#include "Core/Text.h"

namespace quamel {

std::string StripSignalPath(const std::string& url)
{
    const auto scheme = url.find("://");
    const std::size_t authorityStart = scheme == std::string::npos ? 0 : scheme + 3;
    const auto pathStart = url.find('/', authorityStart);
    if (pathStart == std::string::npos)
        return url;
    return url.substr(0, pathStart) + engine::ReplaceAll(url.substr(pathStart), "/signal", "");
}

SocialClient::SocialClient(const std::string& apiBase)
    : _api(StripSignalPath(apiBase))
{
}

SocialClient SocialClient::Default()
{
    const AppEntry* boot = AppEntry::Instance();
    return SocialClient(boot ? boot->ApiBaseUrl() : std::string());
}

std::string SocialClient::UserPath(const std::string& prefix, const std::string& userId, const std::string& suffix)
{
    // Ids come from other participants: each may only ever name one path segment.
    if (userId.empty() || userId == "." || userId == "..")
        throw QuamelApiClient::ApiException(0, "http", "invalid user id");
    return prefix + engine::PercentEncodePathSegment(userId) + suffix;
}

engine::Task<std::optional<SocialClient::FriendList>> SocialClient::ListFriends() const
{
    return _api.GetAsync<FriendList>("/api/friends");
}

engine::Task<std::optional<SocialClient::PendingList>> SocialClient::ListPending() const
{
    return _api.GetAsync<PendingList>("/api/friends/requests/pending");
}

namespace {
engine::Task<> Discard(engine::Task<std::optional<std::string>> reply)
{
    co_await reply;
}
} // namespace

engine::Task<> SocialClient::SendFriendRequest(std::string targetUserId, std::string targetDisplayName) const
{
    return Discard(_api.PostJsonAsync<std::string>("/api/friends/request",
                                                   SendReqBody{std::move(targetUserId), std::move(targetDisplayName)}));
}

engine::Task<> SocialClient::AcceptRequest(std::string userId) const
{
    return Discard(_api.PostAsync<std::string>(UserPath("/api/friends/", userId, "/accept")));
}

engine::Task<> SocialClient::DeclineRequest(std::string userId) const
{
    return Discard(_api.DeleteAsync<std::string>(UserPath("/api/friends/", userId, "/request")));
}

engine::Task<> SocialClient::Unfriend(std::string userId) const
{
    return Discard(_api.DeleteAsync<std::string>(UserPath("/api/friends/", userId)));
}

engine::Task<std::optional<SocialClient::PresenceList>>
SocialClient::PresenceBatch(std::vector<std::string> userIds) const
{
    return _api.PostJsonAsync<PresenceList>("/api/friends/presence/batch", PresenceBatchBody{std::move(userIds)});
}

engine::Task<> SocialClient::Block(std::string userId) const
{
    return Discard(_api.PostAsync<std::string>(UserPath("/api/blocks/", userId)));
}

engine::Task<> SocialClient::Unblock(std::string userId) const
{
    return Discard(_api.DeleteAsync<std::string>(UserPath("/api/blocks/", userId)));
}

engine::Task<std::optional<SocialClient::Profile>> SocialClient::GetProfile() const
{
    return _api.GetAsync<Profile>("/api/me/profile");
}

engine::Task<std::optional<SocialClient::Profile>> SocialClient::SetProfileName(std::string name) const
{
    return _api.PostJsonAsync<Profile>("/api/me/profile", DisplayNameBody{std::move(name)});
}

} // namespace quamel
