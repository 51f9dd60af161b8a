#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

namespace quamel {

class RoomSession;
class SpatialVoice;

/// Mirrors the local mute flag into the published microphone: the track goes silent while `SpatialVoice.MuteSelf`
/// is set, and sounds again once it is cleared. Nothing is sent until the user first mutes, since the session
/// publishes unmuted. Placed in the room's scene, with `Voice` and `Room` set there; main thread only.
class MicCapture : public engine::Component {
public:
    engine::Ref<SpatialVoice> Voice;
    engine::Ref<RoomSession> Room;

    /// The room session is set and connected.
    bool IsStarted() const;

protected:
    void OnUpdate() override;

private:
    bool _lastSent = true;
};

} // namespace quamel
