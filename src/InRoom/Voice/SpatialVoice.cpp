/*
 * Gives each remote peer an object with an audio source and derives a speaking level from what it
 * plays. Registering creates or reuses that object; each update then places it, applies mute and
 * volume, and smooths the measured output into `_levels`. Volumes, mutes and forced levels live in
 * maps of their own, keyed by peer id, so they can be set before a voice exists and they outlast
 * it: unregistering clears only the voice and its level.
 */
#include "InRoom/Voice/SpatialVoice.h"

#include "Audio/AudioSource.h"
#include "Avatar/IAvatarPoseApplier.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "InRoom/Voice/AudioGain.h"
#include "Rtc/RemoteAudioTrack.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"

#include <algorithm>
#include <cmath>

namespace quamel {

using engine::Log;

namespace {

constexpr glm::vec3 VoiceOffset{0, SpatialVoice::VoiceHeight, 0};

/// Where the voice sounds on its carrier: at the eyes of an avatar (a voice from the floor would come from below to
/// anyone who stands close), else a little above the carrier's origin.
glm::vec3 MouthOffset(const engine::Transform* carrier)
{
    const auto* avatar = carrier ? carrier->Owner().GetComponent<IAvatarPoseApplier>() : nullptr;
    const float eyes = avatar ? avatar->EyeHeightFromRoot() : 0.0F;
    // Falls back to the fixed offset for NaN or infinity, for a height not above that offset (such
    // as the 0 used without an avatar) and for one at or over the maximum.
    const bool usable = std::isfinite(eyes) && eyes > VoiceOffset.y && eyes < SpatialVoice::MaxMouthHeight;
    return usable ? glm::vec3(0, eyes, 0) : VoiceOffset;
}

void PlaceUnder(engine::Object& holder, engine::Transform* parent)
{
    holder.Transform.SetParent(parent, false);
    holder.Transform.SetLocalPosition(MouthOffset(parent));
}

template <class Map, class Value>
Value Lookup(const Map& map, std::string_view key, Value otherwise)
{
    // Looks up without inserting, unlike operator[]. The key is a string_view, so a map keyed by
    // std::string needs a transparent comparator.
    const auto found = map.find(key);
    return found == map.end() ? otherwise : found->second;
}

} // namespace

std::string SpatialVoice::VoiceObjectName(std::string_view peerId)
{
    return "Voice-" + std::string(peerId);
}

void SpatialVoice::RegisterRemote(const std::string& peerId, const std::shared_ptr<engine::RemoteAudioTrack>& track,
                                  engine::Transform* attachTo)
{
    if (!track)
        return;
    const auto found = _voices.find(peerId);
    // An entry whose source has been destroyed counts as missing: a new object is made below and
    // the entry is filled afresh.
    if (found != _voices.end() && found->second.Source) {
        Voice& voice = found->second;
        engine::AudioSource& source = *voice.Source;
        // Without a new carrier a reused voice stays where it is.
        if (attachTo)
            PlaceUnder(source.Object(), attachTo);
        voice.Track = track;
        track->PlayOn(source);
        EnsureGain(voice);
        LogRegister("REUSE", peerId, source);
        return;
    }

    engine::Object& holder = Object().World().Create(VoiceObjectName(peerId));
    PlaceUnder(holder, attachTo);
    auto& source = holder.AddComponent<engine::AudioSource>();
    source.SpatialBlend = 1;
    source.MinDistance = VoiceMinDistance;
    source.MaxDistance = VoiceMaxDistance;
    source.Rolloff = engine::AudioRolloff::Linear;
    source.Loop = true;
    track->PlayOn(source);
    Voice& voice = _voices[peerId];
    // Clears what an earlier voice left in the entry. Old `WasEnabled` and `WasPlaying` flags
    // would otherwise make `WatchState` report a flip that the new source never made.
    voice = Voice{};
    voice.Source = &source;
    voice.Track = track;
    EnsureGain(voice);
    LogRegister("CREATE", peerId, source);
}

void SpatialVoice::LogRegister(std::string_view how, const std::string& peerId, const engine::AudioSource& source) const
{
    Log::Info("[SpatialVoice] RegisterRemote {} peer={} frame={} enabled={} playing={}", how, peerId,
              engine::Time::FrameCount(), engine::TrueFalse(source.Enabled()), engine::TrueFalse(source.IsPlaying()));
}

void SpatialVoice::EnsureGain(Voice& voice)
{
    if (voice.Gain || !voice.Source)
        return;
    engine::Object& holder = voice.Source->Object();
    // Takes a gain already on the object before adding one, so this method never puts a second one
    // there.
    AudioGain* gain = holder.GetComponent<AudioGain>();
    voice.Gain = gain ? gain : &holder.AddComponent<AudioGain>();
}

void SpatialVoice::UnregisterRemote(const std::string& peerId)
{
    if (const auto found = _voices.find(peerId); found != _voices.end()) {
        // Destroying the holder takes the source and its gain along; the entry goes even when the
        // source is already gone.
        if (engine::AudioSource* source = found->second.Source.Get())
            engine::Destroy(&source->Object());
        _voices.erase(found);
    }
    // Outside the branch because a forced level can exist for a peer that has no voice.
    _levels.erase(peerId);
}

bool SpatialVoice::ReleaseTrack(const std::string& peerId, const engine::RemoteAudioTrack* track)
{
    const auto found = _voices.find(peerId);
    // Only the track now in use may end the voice: once B has replaced A for a peer, a late
    // release of A returns false and B plays on. Null is refused first, since an expired track
    // also locks to null and would match it.
    if (!track || found == _voices.end() || found->second.Track.lock().get() != track)
        return false;
    UnregisterRemote(peerId);
    return true;
}

void SpatialVoice::Reparent(const std::string& peerId, engine::Transform* newParent)
{
    const auto found = _voices.find(peerId);
    if (!newParent || found == _voices.end() || !found->second.Source)
        return;
    engine::AudioSource& source = *found->second.Source;
    PlaceUnder(source.Object(), newParent);
    // Switches on every disabled component of the holder, whatever disabled it, and then restarts
    // the source if it has stopped.
    for (const auto& component : source.Object().Components())
        if (!component->Enabled())
            component->SetEnabled(true);
    if (!source.IsPlaying())
        source.Play();
}

engine::AudioSource* SpatialVoice::GetSource(std::string_view peerId) const
{
    const auto found = _voices.find(peerId);
    return found == _voices.end() ? nullptr : found->second.Source.Get();
}

std::vector<std::string> SpatialVoice::ActivePeers() const
{
    std::vector<std::string> peers;
    for (const auto& [peerId, voice] : _voices)
        if (voice.Source)
            peers.push_back(peerId);
    return peers;
}

bool SpatialVoice::IsSpeaking(std::string_view peerId) const
{
    return Level(peerId) > SpeakingThreshold;
}

float SpatialVoice::Level(std::string_view peerId) const
{
    return Lookup(_levels, peerId, 0.0F);
}

void SpatialVoice::SetPeerVolume(const std::string& peerId, float volume)
{
    // Stored only; the next update applies it. 5 becomes 3, -1 becomes 0 and NaN becomes 1.
    _peerVolume[peerId] = std::isfinite(volume) ? std::clamp(volume, 0.0F, AudioGain::MaxVolume) : 1.0F;
}

float SpatialVoice::GetPeerVolume(std::string_view peerId) const
{
    return Lookup(_peerVolume, peerId, 1.0F);
}

void SpatialVoice::SetPeerMuted(const std::string& peerId, bool muted)
{
    _peerMuted[peerId] = muted;
}

bool SpatialVoice::IsPeerMuted(std::string_view peerId) const
{
    return Lookup(_peerMuted, peerId, false);
}

void SpatialVoice::DebugForceSpeaking(const std::string& peerId, float level)
{
    // Zero or less ends the forcing. The level is erased too, so that smoothing starts again from
    // 0 and does not fade down from the forced value.
    if (level > 0) {
        _forcedLevel[peerId] = level;
        return;
    }
    _forcedLevel.erase(peerId);
    _levels.erase(peerId);
}

void SpatialVoice::OnUpdate()
{
    for (auto& [peerId, voice] : _voices) {
        engine::AudioSource* source = voice.Source.Get();
        if (!source)
            continue;
        WatchState(peerId, voice, *source);
        // An avatar's height is known once it has loaded and is measured again when it recalibrates.
        source->Transform().SetLocalPosition(MouthOffset(source->Transform().Parent()));

        const bool muted = MuteOthers || IsPeerMuted(peerId);
        source->Mute = muted;
        AudioGain::ApplyVolume(*source, voice.Gain.Get(), GetPeerVolume(peerId));
        // `ApplyVolume` may just have raised the gain as far as 3; at 1 the stage leaves a muted
        // voice's samples alone.
        if (muted && voice.Gain)
            voice.Gain->Gain = 1;
        // A muted peer is fed silence, so its level falls off smoothly and does not freeze at the
        // last value.
        Smooth(peerId, muted ? 0.0F : MeasureRms(*source));
    }
    // Comes after the measuring so that the forced level wins. It also creates entries for peers
    // without a voice, which then count as speaking if the level is above the threshold.
    for (const auto& [peerId, level] : _forcedLevel)
        _levels.insert_or_assign(peerId, level);
}

void SpatialVoice::WatchState(const std::string& peerId, Voice& voice, const engine::AudioSource& source)
{
    const bool enabled = source.Enabled();
    const bool playing = source.IsPlaying();
    const std::int64_t frame = engine::Time::FrameCount();
    // Compares with the flags kept from the previous update, so each flip is logged once and not
    // on every frame that follows.
    if (voice.WasEnabled && !enabled)
        Log::Warning("[SpatialVoice] {} flipped ENABLED\u2192DISABLED at frame {}", peerId, frame);
    if (voice.WasPlaying && !playing)
        Log::Warning("[SpatialVoice] {} flipped PLAYING\u2192STOPPED at frame {} (enabled={})", peerId, frame,
                     engine::TrueFalse(enabled));
    voice.WasEnabled = enabled;
    voice.WasPlaying = playing;
}

float SpatialVoice::MeasureRms(const engine::AudioSource& source)
{
    // The member buffer is reused for every peer, so its contents are good only until the next
    // call. It must not be empty, as the mean divides by its size.
    source.GetOutputData(_sampleBuf, 0);
    float sum = 0;
    for (const float sample : _sampleBuf)
        sum += sample * sample;
    // Samples of 0.5 and -0.5 both square to 0.25, so the result is 0.5; a plain mean would cancel
    // to 0.
    return std::sqrt(sum / static_cast<float>(_sampleBuf.size()));
}

void SpatialVoice::Smooth(const std::string& peerId, float rms)
{
    // A reference into the map, so the change below is stored directly; a new peer starts at 0.
    float& level = _levels.try_emplace(peerId, 0.0F).first->second;
    const float share = rms > level ? LevelAttack : LevelRelease;
    // Moves part of the way to the new value, with separate shares for rising and falling. With a
    // share of 0.5, a level of 0.2 and an rms of 0.6 give 0.4.
    level += (rms - level) * share;
}

} // namespace quamel
