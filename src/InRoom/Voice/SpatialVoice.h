#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class AudioSource;
class RemoteAudioTrack;
class Transform;
} // namespace engine

namespace quamel {

class AudioGain;

/// The room's remote voices: each participant's voice plays from a 3D source at the eyes of their avatar, at the
/// volume and mute that the local user chose for them, silenced with everyone else by `MuteOthers`, and measured
/// each frame for the speaking badges. The choices outlive a participant's source, so someone who
/// leaves and comes back keeps the volume they had. It also holds the local mute flag that `MicCapture` mirrors
/// into the published microphone. Placed in the room's scene; main thread only.
class SpatialVoice : public engine::Component {
public:
    static constexpr float DefaultSpeakingThreshold = 0.012F;
    /// The samples measured for a voice's level each frame.
    static constexpr int LevelWindow = 256;
    /// Share of the gap to the measured loudness closed per frame, rising and falling.
    static constexpr float LevelAttack = 0.5F;
    static constexpr float LevelRelease = 0.1F;
    /// Above a carrier that is no avatar; an avatar's voice sounds at its eyes.
    static constexpr float VoiceHeight = 0.1F;
    static constexpr float MaxMouthHeight = 3;
    static constexpr float VoiceMinDistance = 1;
    static constexpr float VoiceMaxDistance = 30;

    /// The local microphone is muted.
    bool MuteSelf = false;
    /// Every remote voice is muted; the room state sets it with the host's mute-all.
    bool MuteOthers = false;
    float SpeakingThreshold = DefaultSpeakingThreshold;

    /// Plays the track as the participant's voice on `attachTo` (the scene's root when none). A participant who has
    /// a voice already keeps its one source, which moves there when `attachTo` is given and takes the new track.
    void RegisterRemote(const std::string& peerId, const std::shared_ptr<engine::RemoteAudioTrack>& track,
                        engine::Transform* attachTo);
    /// Removes the participant's source and level; their volume and mute stay.
    void UnregisterRemote(const std::string& peerId);
    /// Removes the participant's source only while it still plays this track, so that a track that has moved on to
    /// someone else stops sounding from them. True when it did.
    bool ReleaseTrack(const std::string& peerId, const engine::RemoteAudioTrack* track);
    /// Moves the participant's source onto a new avatar, re-enables what is on it and keeps it playing.
    void Reparent(const std::string& peerId, engine::Transform* newParent);

    engine::AudioSource* GetSource(std::string_view peerId) const;
    /// The participants that have a source, in order of their ids.
    std::vector<std::string> ActivePeers() const;

    bool IsSpeaking(std::string_view peerId) const;
    /// The smoothed level; 0 for a participant without one.
    float Level(std::string_view peerId) const;

    /// Clamped to 0..3; 1 when never set.
    void SetPeerVolume(const std::string& peerId, float volume);
    float GetPeerVolume(std::string_view peerId) const;
    void SetPeerMuted(const std::string& peerId, bool muted);
    bool IsPeerMuted(std::string_view peerId) const;
    void SetAllRemotesMuted(bool muted) { MuteOthers = muted; }

    /// A level above 0 holds the participant's level there, whatever they play; 0 or less lets go of it and
    /// clears the level.
    void DebugForceSpeaking(const std::string& peerId, float level);

    /// The name of the object that carries a participant's source.
    static std::string VoiceObjectName(std::string_view peerId);

protected:
    void OnUpdate() override;

private:
    struct Voice {
        engine::Ref<engine::AudioSource> Source;
        engine::Ref<AudioGain> Gain;
        std::weak_ptr<engine::RemoteAudioTrack> Track;
        bool WasEnabled = false;
        bool WasPlaying = false;
    };

    void EnsureGain(Voice& voice);
    void WatchState(const std::string& peerId, Voice& voice, const engine::AudioSource& source);
    float MeasureRms(const engine::AudioSource& source);
    void Smooth(const std::string& peerId, float rms);
    void LogRegister(std::string_view how, const std::string& peerId, const engine::AudioSource& source) const;

    std::map<std::string, Voice, std::less<>> _voices;
    std::map<std::string, float, std::less<>> _peerVolume;
    std::map<std::string, bool, std::less<>> _peerMuted;
    std::map<std::string, float, std::less<>> _levels;
    std::map<std::string, float, std::less<>> _forcedLevel;
    std::array<float, LevelWindow> _sampleBuf{};
};

} // namespace quamel
