/*
 * Routes the sound and picture that other peers send into the scene. A video track is kept and
 * bound to the desktop screen surface; an audio track is first offered to the voice slots, and one
 * they decline is played as the host's desktop sound. Tracks that come before the surface wait in
 * `_latestVideoTrack` and `_latestAudioTrack` until `UseScreenSurface` binds them. Host sound runs
 * through one source, made on first need, whose volume is held in `_hostStreamVolume` and saved in
 * the preferences.
 */
#include "InRoom/Presence/RoomCast.h"

#include "Audio/AudioListener.h"
#include "Audio/AudioOutput.h"
#include "Audio/AudioSource.h"
#include "Avatar/LipSync/Vrm10LipSyncBridge.h"
#include "Core/Log.h"
#include "Core/Prefs.h"
#include "Core/Text.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/Voice/AudioGain.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "Rtc/RemoteAudioTrack.h"
#include "Rtc/RemoteVideoTrack.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Vrm/VrmInstance.h"

#include <algorithm>

namespace quamel {

namespace {

// A volume that is not finite becomes 1, since `std::clamp` would let NaN through. So -0.5 gives
// 0, while infinity gives 1 and not the maximum.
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
    // Kept before the surface is looked at, so that a surface arriving later still finds the
    // track. A null track has already returned and cannot wipe the last good one.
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
    // A voice slot or a participant's own track is a voice; whatever else the host sends is its desktop's sound.
    if (VoiceSlots().OnRemoteAudioTrack(track, streamId))
        return;
    // Reached only by a track that the voice slots declined, so a participant's voice never
    // replaces the pinned desktop sound.
    _latestAudioTrack = track;
    if (ScreenSurface)
        AttachHostAudio(track);
    else
        engine::Log::Warning("[RoomCast] host audio track received but ScreenSurface is null \u2014 pinning for late "
                             "UseScreenSurface bind.");
}

// Going through `VoiceSlots()` means the callbacks are set even when a slot map comes before the
// first audio track.
void RoomCast::OnMicSlotMapFrame(engine::ByteView packet)
{
    VoiceSlots().OnMicSlotMapFrame(packet);
}

// The callbacks are set once, with `AvatarFor` serving as the sign that it has been done, but
// `Voice` is copied anew on each call because `SpatialVoice` may be assigned or replaced later.
// Two of the callbacks capture `this`, so the map must not be used after this object is gone.
VoiceSlotMap& RoomCast::VoiceSlots()
{
    _voiceSlots.Voice = SpatialVoice;
    if (!_voiceSlots.Cast.AvatarFor) {
        _voiceSlots.Cast.ShouldSkip = [](const std::string& peerId) { return ShouldSkipAvatarFor(peerId); };
        _voiceSlots.Cast.AvatarFor = [this](const std::string& peerId) -> engine::Transform* {
            if (!GetRemoteAvatar(peerId))
                OnPeerJoined(peerId);
            // Looked up a second time because `OnPeerJoined` may have just made the avatar; if
            // there is still none, the slot map gets null.
            engine::Object* avatar = GetRemoteAvatar(peerId);
            return avatar ? &avatar->Transform : nullptr;
        };
        _voiceSlots.Cast.Attached = [this](const std::string& peerId) { AttachLipSyncIfPossible(peerId); };
    }
    return _voiceSlots;
}

// Joins a peer's voice to the mouth of its avatar. It needs the voice source, an avatar named
// `Remote-VRM...` and its `VrmInstance`, and does nothing while one is missing, so it can be
// called again whenever another part turns up.
void RoomCast::AttachLipSyncIfPossible(const std::string& peerId)
{
    quamel::SpatialVoice* voice = SpatialVoice.Get();
    engine::Object* avatar = GetRemoteAvatar(peerId);
    engine::AudioSource* source = voice ? voice->GetSource(peerId) : nullptr;
    if (!avatar || !source || !engine::StartsWith(avatar->Name, "Remote-VRM"))
        return;
    auto* vrm = avatar->GetComponent<engine::vrm::VrmInstance>();
    if (!vrm)
        return;
    // The bridge lives on the voice source's object, not on the avatar. A repeated call finds the
    // same bridge and just points it at the current avatar.
    engine::Object& holder = source->Object();
    auto* bridge = holder.GetComponent<Vrm10LipSyncBridge>();
    if (!bridge)
        bridge = &holder.AddComponent<Vrm10LipSyncBridge>();
    bridge->Vrm = vrm;
}

// Tracks that came first are bound here, so surface and tracks may arrive in either order. A null
// surface is ignored and the present one stays.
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

// If the kept source has been destroyed, the reference yields null and a new holder is made, with
// the volume read from the preferences again.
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
    // Clamped on reading too, because a stored value need not lie in the range. This must happen
    // before `ApplyHostStreamVolume`, which uses the member.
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
    // Fetched first: making the source also loads the saved volume that is applied below.
    engine::AudioSource& source = HostAudioSource();
    _hostAudioTrackRef = track;
    if (!_hostGain) {
        auto* gain = source.Object().GetComponent<AudioGain>();
        _hostGain = gain ? gain : &source.Object().AddComponent<AudioGain>();
    }
    // Set before playback starts, so that the track does not begin at the source's default volume
    // of 1.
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
    // Up to full volume through the source, louder through the gain on the mixing thread.
    if (engine::AudioSource* source = _hostAudioSource.Get())
        AudioGain::ApplyVolume(*source, _hostGain.Get(), _hostStreamVolume);
}

// With no source yet, applying does nothing, but the saved preference is read back when
// `HostAudioSource` makes one, so the choice is not lost.
void RoomCast::SetHostStreamVolume(float volume)
{
    _hostStreamVolume = ClampVolume(volume);
    engine::Prefs::SetFloat(HostVolumePref, _hostStreamVolume);
    ApplyHostStreamVolume();
}

} // namespace quamel
