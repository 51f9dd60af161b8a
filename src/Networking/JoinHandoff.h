#pragma once

#include <string>

namespace quamel {

/// How a join is handed from one scene to the next: three preference keys that the writer sets before it
/// loads "InRoom", and that the room session reads there.
struct JoinHandoff {
    static constexpr const char* CodeKey = "quamel.join.code";
    static constexpr const char* SignalingKey = "quamel.join.signaling";
    static constexpr const char* WorldIdKey = "quamel.join.world_id";

    /// Writes the three keys and saves the store.
    static void Write(const std::string& code, const std::string& signalingBase, const std::string& worldId);
    /// Deletes the TURN keys that earlier versions left behind.
    static void DeleteStaleTurnKeys();
    /// Deletes every stale key: the TURN keys, and the world URL and hash.
    static void DeleteAllStaleKeys();

    static std::string Code();
    static std::string SignalingBase();
    static std::string WorldId();
};

} // namespace quamel
