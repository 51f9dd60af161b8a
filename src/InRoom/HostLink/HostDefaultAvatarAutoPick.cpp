#include "InRoom/HostLink/HostDefaultAvatarAutoPick.h"

#include "Auth/IdentityProvider.h"
#include "Avatar/AvatarLibrary.h"
#include "Core/Log.h"
#include "Home/LocalAvatarMirror.h"
#include "InRoom/AvatarPool/AvatarPoolSync.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Scene/Object.h"
#include "Scene/World.h"

namespace quamel {

void HostDefaultAvatarAutoPick::SetRoomState(RoomStateSync* state)
{
    _roomState = state;
    if (IsActiveAndEnabled())
        Subscribe();
}

void HostDefaultAvatarAutoPick::SetPool(AvatarPoolSync* pool)
{
    _pool = pool;
    if (IsActiveAndEnabled())
        Subscribe();
}

void HostDefaultAvatarAutoPick::OnEnabled()
{
    Subscribe();
}

void HostDefaultAvatarAutoPick::OnDisabled()
{
    Unsubscribe();
}

void HostDefaultAvatarAutoPick::Subscribe()
{
    if (_subscribedState != _roomState.Get()) {
        if (RoomStateSync* previous = _subscribedState.Get())
            previous->OnStateChanged.Unsubscribe(_stateSubscription);
        _subscribedState = _roomState;
        if (RoomStateSync* state = _roomState.Get())
            _stateSubscription = state->OnStateChanged.Subscribe(
                this, [this](const quamel::RoomState& changed) { HandleStateChanged(changed); });
    }
    if (_subscribedPool != _pool.Get()) {
        if (AvatarPoolSync* previous = _subscribedPool.Get())
            previous->OnAvatarReceived.Unsubscribe(_poolSubscription);
        _subscribedPool = _pool;
        if (AvatarPoolSync* pool = _pool.Get())
            _poolSubscription = pool->OnAvatarReceived.Subscribe(
                this, [this](const std::string& fileName, const std::string& localPath, engine::ByteView) {
                    HandleAvatarReceived(fileName, localPath);
                });
    }
}

void HostDefaultAvatarAutoPick::Unsubscribe()
{
    if (RoomStateSync* state = _subscribedState.Get())
        state->OnStateChanged.Unsubscribe(_stateSubscription);
    if (AvatarPoolSync* pool = _subscribedPool.Get())
        pool->OnAvatarReceived.Unsubscribe(_poolSubscription);
    _subscribedState = nullptr;
    _subscribedPool = nullptr;
}

void HostDefaultAvatarAutoPick::HandleStateChanged(const quamel::RoomState& state)
{
    if (_picked || state.host_default_avatar.empty())
        return;
    if (HasOwnAvatar(state)) {
        _picked = true;
        return;
    }
    AvatarPoolSync* pool = _pool.Get();
    if (!pool)
        return;
    _pendingFile = state.host_default_avatar;
    _picked = true;
    engine::Log::Info("[HostDefaultAvatarAutoPick] requesting host's default avatar: {}", _pendingFile);
    pool->RequestAvatar(_pendingFile);
}

std::optional<AvatarLibrary::Entry> HostDefaultAvatarAutoPick::LibraryEntryFor(const std::string& fileName,
                                                                               const std::string& localPath)
{
    if (auto entry = AvatarLibrary::FindByFileName(fileName))
        return entry;
    // Bytes the library held already, under another name, keep that entry and its name; the path still finds it.
    for (const AvatarLibrary::Entry& entry : AvatarLibrary::EntriesUnsafe())
        if (const auto path = AvatarLibrary::PathFor(entry.hash); path && !localPath.empty() && *path == localPath)
            return entry;
    return std::nullopt;
}

void HostDefaultAvatarAutoPick::HandleAvatarReceived(const std::string& fileName, const std::string& localPath)
{
    if (fileName.empty() || fileName != _pendingFile)
        return;
    _pendingFile.clear();
    const auto entry = LibraryEntryFor(fileName, localPath);
    if (!entry) {
        engine::Log::Warning("[HostDefaultAvatarAutoPick] OnAvatarReceived: no library entry for {} (this shouldn't "
                             "happen — AvatarPoolSync.Add ran before this event)",
                             fileName);
        return;
    }
    LocalAvatarMirror* mirror = LocalAvatarMirror::Instance();
    if (!mirror)
        mirror = Object().World().FindFirst<LocalAvatarMirror>();
    if (!mirror) {
        engine::Log::Warning("[HostDefaultAvatarAutoPick] no LocalAvatarMirror in scene; can't swap.");
        return;
    }
    mirror->SwapAndMarkActive(entry->hash);
    engine::Log::Info("[HostDefaultAvatarAutoPick] applied host default avatar: {}", fileName);
}

bool HostDefaultAvatarAutoPick::HasOwnAvatar(const quamel::RoomState& state)
{
    const std::string& localUid = IdentityProvider::UserID();
    if (localUid.empty() || !state.peer_avatars)
        return false;
    for (const PeerAvatar& avatar : *state.peer_avatars)
        if (!avatar.peer_id.empty() && !avatar.url.empty() && PeerIdMatchesLocal(avatar.peer_id, localUid))
            return true;
    return false;
}

bool HostDefaultAvatarAutoPick::PeerIdMatchesLocal(std::string_view peerId, std::string_view localUid)
{
    const std::string peerUser = RoomStateSync::Normalize(peerId.substr(0, peerId.find(':')));
    return peerUser == RoomStateSync::Normalize(localUid);
}

} // namespace quamel
