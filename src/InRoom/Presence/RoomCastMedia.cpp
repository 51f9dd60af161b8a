#include "InRoom/Presence/RoomCast.h"

#include "Audio/AudioListener.h"
#include "Audio/AudioOutput.h"
#include "Audio/AudioSource.h"
#include "Core/Log.h"
#include "Core/Prefs.h"
#include "Core/Text.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "Rtc/RemoteAudioTrack.h"
#include "Rtc/RemoteVideoTrack.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <algorithm>
#include <charconv>

namespace quamel {

namespace {

constexpr std::string_view SlotStreamPrefix = "quamel-mic-slot-";

std::optional<int> SlotNumber(std::string_view streamId)
{
    const std::string_view digits = streamId.substr(SlotStreamPrefix.size());
    int slot = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), slot);
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return slot;
}

float ClampVolume(float volume)
{
    return std::isfinite(volume) ? std::clamp(volume, 0.0F, RoomCast::MaxHostStreamVolume) : 1.0F;
}

} // namespace

void RoomCast::OnRemoteVideoTrackImpl(const std::shared_ptr<engine::RemoteVideoTrack>& track,
                                      const std::string& streamId)
{
    engine::Log::Info("[RoomCast] OnRemoteVideoTrack stream_id={} screenSurfaceNull={}", streamId,
                      engine::TrueFalse(!ScreenSurface));
    if (!track)
        return;
    _latestVideoTrack = track;
    if (DesktopScreenSurface* surface = ScreenSurface.Get())
        surface->Bind(track);
    else
        engine::Log::Warning("[RoomCast] video track received but ScreenSurface is null \u2014 texture won't render "
                             "until UseScreenSurface fires.");
}

void RoomCast::OnRemoteAudioTrackImpl(const std::shared_ptr<engine::RemoteAudioTrack>& track,
                                      const std::string& streamId)
{
    engine::Log::Info("[RoomCast] OnRemoteAudioTrack stream_id={} screenSurfaceNull={}", streamId,
                      engine::TrueFalse(!ScreenSurface));
    if (!track)
        return;
    // A voice slot is never the desktop: it is kept for the voice component, whichever comes first.
    if (engine::StartsWith(streamId, SlotStreamPrefix)) {
        if (const auto slot = SlotNumber(streamId))
            _slotTracks[*slot] = track;
        return;
    }
    _latestAudioTrack = track;
    if (ScreenSurface)
        AttachHostAudio(track);
    else
        engine::Log::Warning("[RoomCast] host audio track received but ScreenSurface is null \u2014 pinning for late "
                             "UseScreenSurface bind.");
}

void RoomCast::UseScreenSurface(DesktopScreenSurface* surface)
{
    if (!surface)
        return;
    ScreenSurface = surface;
    if (_latestVideoTrack)
        surface->Bind(_latestVideoTrack);
    if (_latestAudioTrack)
        AttachHostAudio(_latestAudioTrack);
}

engine::AudioSource& RoomCast::HostAudioSource()
{
    if (engine::AudioSource* kept = _hostAudioSource.Get())
        return *kept;
    engine::Object& holder = Object().World().Create(HostAudioName);
    holder.Transform.SetParent(&Transform(), false);
    auto& source = holder.AddComponent<engine::AudioSource>();
    source.SpatialBlend = 0;
    source.Loop = true;
    source.Volume = 1;
    source.Mute = false;
    _hostAudioSource = &source;
    _hostStreamVolume = ClampVolume(engine::Prefs::GetFloat(HostVolumePref, 1.0F));
    return source;
}

void RoomCast::AttachHostAudio(const std::shared_ptr<engine::RemoteAudioTrack>& track)
{
    // Binding the same track again would restart it for nothing.
    if (track == _hostAudioTrackRef && _hostAudioSource && _hostAudioSource->IsPlaying()) {
        engine::Log::Info("[RoomCast] host audio track already bound and playing");
        return;
    }
    engine::AudioSource& source = HostAudioSource();
    _hostAudioTrackRef = track;
    ApplyHostStreamVolume();
    track->PlayOn(source);
    engine::Log::Info("[RoomCast] host audio: volume={:.2f} mute={} playing={} active={} spatialBlend={:.2f} "
                      "listenerVolume={:.2f} listenerPaused={} output={} Hz, {} frames, {} channel(s)",
                      source.Volume, engine::TrueFalse(source.Mute), engine::TrueFalse(source.IsPlaying()),
                      engine::TrueFalse(source.IsActiveAndEnabled()), source.SpatialBlend,
                      engine::AudioListener::Volume(), engine::TrueFalse(engine::AudioListener::Pause()),
                      engine::AudioOutput::SampleRate(), engine::AudioOutput::BufferFrames(),
                      engine::AudioOutput::Channels());
}

void RoomCast::ApplyHostStreamVolume()
{
    if (engine::AudioSource* source = _hostAudioSource.Get())
        source->Volume = std::min(_hostStreamVolume, 1.0F);
}

void RoomCast::SetHostStreamVolume(float volume)
{
    _hostStreamVolume = ClampVolume(volume);
    engine::Prefs::SetFloat(HostVolumePref, _hostStreamVolume);
    ApplyHostStreamVolume();
}

} // namespace quamel
