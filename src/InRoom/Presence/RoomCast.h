#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <memory>
#include <string>

namespace engine {
class RemoteVideoTrack;
} // namespace engine

namespace quamel {

class DesktopScreenSurface;

/// The room's other participants and the media that reaches them. For now it routes the host's desktop picture:
/// the newest remote video track goes to the screen surface, and a track that arrives before any surface is kept
/// for the surface that `UseScreenSurface` hands over later. It listens to the scene's room session from its
/// creation. Main thread only.
class RoomCast : public engine::Component {
public:
    /// Set in the scene, or by `UseScreenSurface`.
    engine::Ref<DesktopScreenSurface> ScreenSurface;

    /// The world's screen, once it is bound: it becomes the surface and shows the kept video track at once.
    void UseScreenSurface(DesktopScreenSurface* surface);

    /// The host's last video track; none before one arrived.
    const std::shared_ptr<engine::RemoteVideoTrack>& LatestVideoTrack() const { return _latestVideoTrack; }

protected:
    void OnCreated() override;

private:
    void OnRemoteVideoTrackImpl(const std::shared_ptr<engine::RemoteVideoTrack>& track, const std::string& streamId);

    std::shared_ptr<engine::RemoteVideoTrack> _latestVideoTrack;
};

} // namespace quamel
