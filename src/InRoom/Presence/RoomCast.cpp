#include "InRoom/Presence/RoomCast.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/Session/RoomSession.h"
#include "Rtc/RemoteVideoTrack.h"
#include "Scene/Object.h"
#include "Scene/World.h"

namespace quamel {

using engine::Log;

void RoomCast::OnCreated()
{
    RoomSession* session = Object().World().FindFirst<RoomSession>(/*includeInactive=*/true);
    if (!session) {
        Log::Warning("[RoomCast] no RoomSession in the scene; remote tracks won't render.");
        return;
    }
    session->OnRemoteVideoTrack.Subscribe(
        this, [this](const std::shared_ptr<engine::RemoteVideoTrack>& track, const std::string& streamId) {
            OnRemoteVideoTrackImpl(track, streamId);
        });
}

void RoomCast::OnRemoteVideoTrackImpl(const std::shared_ptr<engine::RemoteVideoTrack>& track,
                                      const std::string& streamId)
{
    Log::Info("[RoomCast] OnRemoteVideoTrack stream_id={} screenSurfaceNull={}", streamId,
              engine::TrueFalse(!ScreenSurface));
    if (!track)
        return;
    _latestVideoTrack = track;
    if (DesktopScreenSurface* surface = ScreenSurface.Get())
        surface->Bind(track);
    else
        Log::Warning("[RoomCast] video track received but ScreenSurface is null \u2014 texture won't render until "
                     "UseScreenSurface fires.");
}

void RoomCast::UseScreenSurface(DesktopScreenSurface* surface)
{
    if (!surface)
        return;
    ScreenSurface = surface;
    if (_latestVideoTrack)
        surface->Bind(_latestVideoTrack);
}

} // namespace quamel
