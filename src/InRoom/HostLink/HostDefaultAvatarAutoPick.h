#pragma once

#include "Avatar/AvatarLibrary.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <optional>
#include <string>
#include <string_view>

namespace quamel {

class AvatarPoolSync;
class RoomStateSync;
struct RoomState;

/// Dresses a user who arrives without an avatar of their own in the room's default: on the first room state that
/// names the host's default avatar, and only when that state lists no avatar for the local user, it asks the host's
/// pool for the file and wears it once the library holds it. It decides once a visit; a failed transfer is not
/// retried. Main thread only.
class HostDefaultAvatarAutoPick : public engine::Component {
public:
    /// Each subscribes while the component is enabled; giving one again changes nothing.
    void SetRoomState(RoomStateSync* state);
    void SetPool(AvatarPoolSync* pool);
    RoomStateSync* RoomState() const { return _roomState.Get(); }
    AvatarPoolSync* Pool() const { return _pool.Get(); }

    void HandleStateChanged(const quamel::RoomState& state);
    void HandleAvatarReceived(const std::string& fileName, const std::string& localPath);

    /// The state lists an avatar for the local user.
    static bool HasOwnAvatar(const quamel::RoomState& state);
    /// The peer id less its "anon-" and its device parts names the local user id less its "anon-".
    static bool PeerIdMatchesLocal(std::string_view peerId, std::string_view localUid);

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    /// The entry the pool stored the file in: by its name, or by its path when the library had the same bytes
    /// under another name.
    static std::optional<AvatarLibrary::Entry> LibraryEntryFor(const std::string& fileName,
                                                               const std::string& localPath);
    void Subscribe();
    void Unsubscribe();

    engine::Ref<RoomStateSync> _roomState;
    engine::Ref<AvatarPoolSync> _pool;
    engine::Ref<RoomStateSync> _subscribedState;
    engine::Ref<AvatarPoolSync> _subscribedPool;
    engine::SubscriptionId _stateSubscription = 0;
    engine::SubscriptionId _poolSubscription = 0;
    bool _picked = false;
    std::string _pendingFile;
};

} // namespace quamel
