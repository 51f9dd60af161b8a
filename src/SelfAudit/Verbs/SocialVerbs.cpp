#include "SelfAudit/DebugControlChannel.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Social/ProfileNameFlow.h"
#include "Social/SocialClient.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <optional>

namespace quamel {

namespace {

/// "setname" and one blank: the name is what follows.
constexpr std::size_t SetNamePrefixLength = 8;

struct SocialAction {
    std::string_view Name;
    /// Picks from the friends rather than from the incoming requests.
    bool OnFriends;
};

constexpr std::array<SocialAction, 4> SocialActions = {{
    {"accept", false},
    {"decline", false},
    {"unfriend", true},
    {"join", true},
}};

std::string FriendWhereabouts(const SocialClient::Friend& person)
{
    if (!person.current_room_code.empty())
        return "in " + person.current_room_code;
    return person.is_online ? "online" : "offline";
}

std::string SocialListing(const std::vector<SocialClient::PendingReq>& incoming,
                          const std::vector<SocialClient::Friend>& friends)
{
    std::string line = fmt::format("social: pending_in={}", incoming.size());
    for (std::size_t i = 0; i < incoming.size(); ++i)
        line += fmt::format(" [{}]{}", i, incoming[i].display_name);
    line += fmt::format(" | friends={}", friends.size());
    for (std::size_t i = 0; i < friends.size(); ++i)
        line += fmt::format(" [{}]{}({})", i, friends[i].display_name, FriendWhereabouts(friends[i]));
    return line;
}

} // namespace

engine::Task<> DebugControlChannel::DoSetName(std::string fullCmd)
{
    const std::string raw = fullCmd.size() > SetNamePrefixLength ? fullCmd.substr(SetNamePrefixLength) : "";
    const std::optional<std::string> applied = co_await ProfileNameFlow::Apply(raw);
    if (applied)
        Result("setname \u2192 '" + *applied + "' (local + server + room announce)");
    else
        Result("setname: name sanitized to nothing \u2014 unchanged");
}

engine::Task<> DebugControlChannel::DoSocial(std::vector<std::string> parts)
{
    const SocialClient client = SocialClient::Default();
    std::optional<SocialClient::PendingList> pending;
    std::optional<SocialClient::FriendList> friendList;
    std::optional<std::string> failure;
    try {
        pending = co_await client.ListPending();
        friendList = co_await client.ListFriends();
    } catch (...) {
        failure = engine::ExceptionMessage(std::current_exception());
    }
    if (failure) {
        Result("social: fetch failed \u2014 " + *failure);
        co_return;
    }

    std::vector<SocialClient::PendingReq> incoming;
    if (pending)
        std::copy_if(pending->items.begin(), pending->items.end(), std::back_inserter(incoming),
                     [](const SocialClient::PendingReq& request) { return !request.requested_by_me; });
    const std::vector<SocialClient::Friend> friends =
        friendList ? friendList->items : std::vector<SocialClient::Friend>();
    if (parts.size() < 2) {
        Result(SocialListing(incoming, friends));
        co_return;
    }

    const std::string sub = engine::ToLowerAscii(parts[1]);
    const int index = ParseIndex(parts, 2, -1);
    const auto action = std::find_if(SocialActions.begin(), SocialActions.end(),
                                     [&sub](const SocialAction& candidate) { return candidate.Name == sub; });
    if (action == SocialActions.end()) {
        Result("social: unknown sub-command '" + sub + "'");
        co_return;
    }
    const std::size_t count = action->OnFriends ? friends.size() : incoming.size();
    if (index < 0 || static_cast<std::size_t>(index) >= count) {
        Result(
            fmt::format("social {}: idx out of range ({} {})", sub, count, action->OnFriends ? "friends" : "pending"));
        co_return;
    }
    if (sub == "join" && friends[static_cast<std::size_t>(index)].current_room_code.empty()) {
        Result("social join: " + friends[static_cast<std::size_t>(index)].display_name + " isn't in a room");
        co_return;
    }
    // The quick menu's and the Home menu's handlers carry these out; with neither in the scene nothing fires.
    Result(fmt::format("social {}: no QuickMenu/HomeMenu in scene", sub));
}

} // namespace quamel
