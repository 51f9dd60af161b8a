/*
 * Tells the room which library avatar the user wears. `AnnounceWhenJoined` retries
 * `AnnounceWearing` until it succeeds, the wait runs out or another call has announced; each
 * success also offers the avatar to the host's pool.
 */
#include "Home/LocalAvatarMirror.h"

#include "Avatar/AvatarLibrary.h"
#include "Core/Log.h"
#include "Core/Time.h"
#include "InRoom/Presence/PeerAvatarSync.h"
#include "InRoom/Session/RoomSession.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <algorithm>

namespace quamel {

namespace {

constexpr std::string_view PoolKeySuffix = ".vrm";

} // namespace

bool LocalAvatarMirror::AnnounceWearing(const std::string& hash)
{
    const std::vector<AvatarLibrary::Entry>& entries = AvatarLibrary::EntriesUnsafe();
    const auto entry = std::ranges::find(entries, hash, &AvatarLibrary::Entry::hash);
    if (entry == entries.end())
        return false;
    engine::World& world = Object().World();
    const RoomSession* session = world.FindFirst<RoomSession>(/*includeInactive=*/true);
    PeerAvatarSync* announcer = world.FindFirst<PeerAvatarSync>(/*includeInactive=*/true);
    // An empty identity means that the join has not yet given a peer id, so the caller may try
    // again later.
    if (!session || !announcer || session->ParticipantIdentity().empty())
        return false;

    // A hash of "ab12" becomes the key "ab12.vrm".
    const std::string poolKey = entry->hash + std::string(PoolKeySuffix);
    announcer->Announce(session->ParticipantIdentity(), poolKey);
    // Also ends the loop in `AnnounceWhenJoined`, whoever made this call.
    _announced = true;
    engine::Log::Info("[LocalAvatarMirror] announced wearing poolKey={} (hash={}, '{}') as peer_id={}", poolKey, hash,
                      entry->file_name, session->ParticipantIdentity());
    OfferToHostPool(entry->hash);
    return true;
}

engine::Task<> LocalAvatarMirror::AnnounceWhenJoined()
{
    // The join ticket, and with it the peer id to announce under, arrives a moment after the scene starts.
    const double deadline = engine::Time::Unscaled() + AnnounceSearchSeconds;
    while (!_announced && engine::Time::Unscaled() < deadline) {
        // Read afresh on each try, so an avatar made active during the wait is the one announced.
        const std::string active = AvatarLibrary::ActiveHash();
        if (!active.empty() && AnnounceWearing(active))
            co_return;
        co_await engine::Wait::RealSeconds(AnnounceRetrySeconds);
    }
}

} // namespace quamel
