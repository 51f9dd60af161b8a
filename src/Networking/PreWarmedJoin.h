#pragma once

#include "Networking/QuamelApiClient.h"

#include <chrono>
#include <optional>
#include <string>

namespace quamel {

/// The room-join reply that Home asks for while it hands a join over to the room, kept for the room session so
/// that it can skip a call of its own: it takes the reply only for its own code and while it is fresh, and then
/// clears it. It lives in the running engine, so it survives the scene change and a new engine starts without
/// one. Main thread only.
struct PreWarmedJoin {
    struct Entry {
        QuamelApiClient::JoinRoomResponse Response;
        std::string Code;
        /// When the reply arrived, UTC.
        std::chrono::system_clock::time_point At;
    };

    /// Replaces whatever was kept.
    static void Store(QuamelApiClient::JoinRoomResponse response, std::string code,
                      std::chrono::system_clock::time_point at);
    static const std::optional<Entry>& Current();
    static void Clear();
};

} // namespace quamel
