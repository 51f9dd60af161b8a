#pragma once

#include "Core/Json.h"
#include "Core/Task.h"
#include "Networking/QuamelApiClient.h"

#include <optional>
#include <string>
#include <vector>

namespace quamel {

/// The backend's friends, presence, blocks and profile, one call an endpoint. The backend knows the caller by
/// the anonymous id that every request carries. Failures reach the caller as `QuamelApiClient::ApiException`.
/// User ids from elsewhere are always sent as one path segment.
class SocialClient {
public:
    struct Friend {
        std::string id;
        std::string display_name;
        bool is_online = false;
        std::string current_room_code;
        std::string last_seen_at;
        ENGINE_RECORD(Friend, id, display_name, is_online, current_room_code, last_seen_at)
    };
    struct FriendList {
        std::vector<Friend> items;
        int count = 0;
        ENGINE_RECORD(FriendList, items, count)
    };
    struct PendingReq {
        std::string id;
        std::string display_name;
        std::string created_at;
        bool requested_by_me = false;
        ENGINE_RECORD(PendingReq, id, display_name, created_at, requested_by_me)
    };
    struct PendingList {
        std::vector<PendingReq> items;
        int count = 0;
        ENGINE_RECORD(PendingList, items, count)
    };
    struct PresenceItem {
        std::string user_id;
        bool is_online = false;
        std::string current_room_code;
        std::string last_seen_at;
        ENGINE_RECORD(PresenceItem, user_id, is_online, current_room_code, last_seen_at)
    };
    struct PresenceList {
        std::vector<PresenceItem> items;
        ENGINE_RECORD(PresenceList, items)
    };
    struct Profile {
        std::string id;
        std::string display_name;
        ENGINE_RECORD(Profile, id, display_name)
    };
    struct SendReqBody {
        std::string target_user_id;
        std::string target_display_name;
        ENGINE_RECORD(SendReqBody, target_user_id, target_display_name)
    };
    struct DisplayNameBody {
        std::string display_name;
        ENGINE_RECORD(DisplayNameBody, display_name)
    };
    struct PresenceBatchBody {
        std::vector<std::string> user_ids;
        ENGINE_RECORD(PresenceBatchBody, user_ids)
    };

    /// On `apiBase` with "/signal" taken off its path.
    explicit SocialClient(const std::string& apiBase);
    /// On the boot object's backend, or on an empty base without one.
    static SocialClient Default();

    const std::string& BaseUrl() const { return _api.BaseUrl(); }

    engine::Task<std::optional<FriendList>> ListFriends() const;
    engine::Task<std::optional<PendingList>> ListPending() const;
    engine::Task<> SendFriendRequest(std::string targetUserId, std::string targetDisplayName) const;
    engine::Task<> AcceptRequest(std::string userId) const;
    engine::Task<> DeclineRequest(std::string userId) const;
    engine::Task<> Unfriend(std::string userId) const;
    engine::Task<std::optional<PresenceList>> PresenceBatch(std::vector<std::string> userIds) const;
    engine::Task<> Block(std::string userId) const;
    engine::Task<> Unblock(std::string userId) const;
    engine::Task<std::optional<Profile>> GetProfile() const;
    engine::Task<std::optional<Profile>> SetProfileName(std::string name) const;

    /// "/api/friends/" + the id as one path segment; throws for an empty id, "." or "..".
    static std::string UserPath(const std::string& prefix, const std::string& userId, const std::string& suffix = "");

private:
    QuamelApiClient _api;
};

/// Removes "/signal" from a URL's path, never from its host: "https://signal.example.org/signal" becomes
/// "https://signal.example.org".
std::string StripSignalPath(const std::string& url);

} // namespace quamel
