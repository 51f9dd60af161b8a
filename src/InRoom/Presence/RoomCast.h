#pragma once

#include "Avatar/IAvatarPoseApplier.h"
#include "Core/Bytes.h"
#include "Core/Json.h"
#include "Core/Lifetime.h"
#include "InRoom/Voice/VoiceSlotMap.h"
#include "Scene/Component.h"
#include "Xr/XrTypes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class AudioSource;
class Object;
class RemoteAudioTrack;
class RemoteVideoTrack;
} // namespace engine

namespace quamel {

class AudioGain;
class AvatarLoader;
class AvatarPoolSync;
class DesktopScreenSurface;
class RoomStateSync;
class SpatialVoice;
struct RoomState;

/// The room's other participants and the media that reaches them. Every participant gets an avatar: the robot as
/// soon as they are known (by the room state, a pose or a voice), standing on a circle round the origin, then the
/// avatar that the room state names, from a URL, from the local avatar library or from the bundled assets. A
/// "file://" reference is followed only inside the bundled assets and the avatar library: a room can name any path,
/// and anything else is worn as the robot. When a participant's loads overlap, the one asked for last is worn and an
/// overtaken one is destroyed as it arrives. Poses from `TransformsSync` drive each avatar through its pose applier,
/// which eases them; a participant whom a room state listed and a later one leaves out loses the avatar. Display
/// names come from the room state and the identity packets (kind 30).
///
/// The host's desktop picture goes to the screen surface and its desktop sound to a flat audio source with its own
/// volume; tracks that arrive before the surface wait for it. Each participant's voice plays from their avatar through
/// the voice component, on the track the host names for them (a voice slot and its slot map, or their own track),
/// and moves their lips; their name badge lights while they speak. Main thread only.
class RoomCast : public engine::Component {
public:
    struct PeerIdentityMsg {
        std::string peer_id;
        std::string display_name;
        ENGINE_RECORD(PeerIdentityMsg, peer_id, display_name)
    };

    static constexpr const char* DefaultAvatar = "ReziZizor.vrm";
    static constexpr const char* HostVolumePref = "quamel.host_stream_volume";
    static constexpr const char* HostAudioName = "[QUAMEL_HostStreamAudio]";
    static constexpr const char* RemoteAvatarsName = "RemoteAvatars";
    static constexpr const char* FakePeerId = "anon-fa4efa4efa4efa4efa4efa4efa4efa4e:quest:fake";
    static constexpr int AfterPostFXLayer = 11;
    static constexpr float MaxHostStreamVolume = 3;
    /// Placeholders stand on this circle round the origin, the first at `FirstSeatDegrees`, each next one further on.
    static constexpr float SeatRadius = 2;
    static constexpr float FirstSeatDegrees = -90;
    static constexpr float SeatStepDegrees = 65;

    /// Parent of every remote avatar; made under this object when the scene sets none.
    engine::Ref<engine::Object> RemoteAvatarsParent;
    /// Set in the scene, or by `UseScreenSurface`.
    engine::Ref<DesktopScreenSurface> ScreenSurface;
    /// Set in the scene; without it nobody is heard, and there are neither badges nor lips that move.
    engine::Ref<quamel::SpatialVoice> SpatialVoice;

    /// Follows that component's states from now on, beginning with the one it holds.
    void SetRoomState(RoomStateSync* sync);
    RoomStateSync* RoomState() const { return _roomState.Get(); }

    // The three pose events of `TransformsSync`. Ids of the local user and of the host's streamer are ignored.
    void ApplyRemoteTransforms(const std::string& peerId, const engine::Pose& head, const engine::Pose& left,
                               const engine::Pose& right);
    void ApplyRemoteHandStates(const std::string& peerId, AvatarHandState left, AvatarHandState right);
    void ApplyRemoteBody(const std::string& peerId, float rootY, float planarSpeed);

    /// A whole kind-30 packet from the router: a participant's display name.
    void OnPeerIdentityFrame(engine::ByteView packet);
    /// A whole kind-29 packet from the router: which participant's voice a slot carries.
    void OnMicSlotMapFrame(engine::ByteView packet);

    /// The world's screen, once it is bound: it becomes the surface and gets the kept tracks at once.
    void UseScreenSurface(DesktopScreenSurface* surface);
    /// The host's last video track; none before one arrived.
    const std::shared_ptr<engine::RemoteVideoTrack>& LatestVideoTrack() const { return _latestVideoTrack; }

    /// The participant's avatar (robot or loaded), or null.
    engine::Object* GetRemoteAvatar(const std::string& peerId) const;
    std::vector<std::string> RemotePeerIds() const;
    /// The stored display name, else `ShortName`.
    std::string NameFor(const std::string& peerId) const;
    std::string DisplayNameFor(const std::string& peerId) const { return NameFor(peerId); }

    /// 1 until the desktop sound first plays or the user sets a value.
    float GetHostStreamVolume() const { return _hostStreamVolume; }
    /// Clamped to 0..3, stored as a preference and applied.
    void SetHostStreamVolume(float volume);

    /// A purple capsule 2.5 m ahead of the camera that stands for a participant; its id either way.
    std::string DebugSpawnFakePeer();

    // What references and peer ids mean; none of these look at a manager.

    /// "http://", "https://" or "file://".
    static bool LooksLikeUrl(std::string_view reference);
    /// Exactly 64 hexadecimal digits, either case.
    static bool IsHex64(std::string_view text);
    /// A pool key: 64 hexadecimal digits and ".vrm" in any case.
    static bool LooksLikeHashVrm(std::string_view reference);
    /// The hash of a pool key or of a bare hash; none for anything else.
    static std::optional<std::string> HashFromKey(std::string_view reference);
    /// What the host's pool is asked for: a bare hash gets ".vrm", anything else stays as it is.
    static std::string FetchKeyFor(std::string_view reference);
    /// The user id of a peer id: without a leading "anon-" and from the first ":" on.
    static std::string NormalizePeerToUserId(std::string_view peerId);
    static bool IsLocalPeer(std::string_view peerId);
    /// Empty, the local user, the host's streamer (":pc") and "placeholder" never get an avatar.
    static bool ShouldSkipAvatarFor(std::string_view peerId);
    /// "Player-" and the first four characters of the user id; "Player" for an empty id.
    static std::string ShortName(std::string_view peerId);
    /// The file that a "file://" reference names, when it lies inside the bundled assets or the avatar library's
    /// files; none for any other place, a host other than "localhost", a NUL or a malformed escape.
    static std::optional<std::filesystem::path> AllowedLocalFile(std::string_view url);

protected:
    void OnCreated() override;

private:
    // Participants and their avatars (RoomCastAvatars.cpp).
    void OnRoomStateChanged(const quamel::RoomState& state);
    void LogRoster(const quamel::RoomState& state);
    void OnPeerJoined(const std::string& peerId);
    void OnPeerLeft(const std::string& peerId);
    void LoadRemoteAvatar(const std::string& peerId, const std::string& reference);
    void LoadRemoteFromUrl(const std::string& peerId, const std::string& url);
    void LoadRemoteFromPath(const std::string& peerId, const std::filesystem::path& path);
    void WearRobot(const std::string& peerId);
    /// The name badge over a participant's avatar, when there is a voice component and the avatar has none yet.
    void AddBadge(engine::Object& avatar, const std::string& peerId);
    /// The participant's lips follow their voice, when they wear a VRM avatar and have a voice.
    void AttachLipSyncIfPossible(const std::string& peerId);
    /// The voice slots reach the voice component and this manager's avatars.
    VoiceSlotMap& VoiceSlots();
    /// Asks the host's pool for an avatar that no local file holds; the participant keeps the robot meanwhile.
    void FetchFromPool(const std::string& peerId, const std::string& reference);
    /// A file that the pool delivered, wanted by the participants still waiting for it under that key.
    void OnPoolAvatarReceived(const std::string& fileName, const std::string& localPath, engine::ByteView bytes);
    /// The library's file for the reference, else the bundled file of the default avatar; none when neither exists.
    static std::optional<std::filesystem::path> LocalFileFor(const std::string& reference);
    AvatarLoader& RemoteLoaderFor(const std::string& peerId);
    /// What `AvatarLoader` hands back for that load of the participant.
    void OnRemoteAvatarReady(const std::string& peerId, std::uint64_t load, engine::Object& root);
    engine::Object& AvatarsParent();

    // Names (RoomCastNames.cpp).
    void ApplyPeerName(const std::string& peerId, const std::string& name);

    // Media (RoomCastMedia.cpp).
    void OnRemoteVideoTrackImpl(const std::shared_ptr<engine::RemoteVideoTrack>& track, const std::string& streamId);
    void OnRemoteAudioTrackImpl(const std::shared_ptr<engine::RemoteAudioTrack>& track, const std::string& streamId);
    void AttachHostAudio(const std::shared_ptr<engine::RemoteAudioTrack>& track);
    engine::AudioSource& HostAudioSource();
    void ApplyHostStreamVolume();

    engine::Ref<RoomStateSync> _roomState;
    std::map<std::string, engine::Ref<engine::Object>> _remoteAvatars;
    std::map<std::string, std::string> _remoteAvatarUrls;
    std::map<std::string, engine::Ref<AvatarLoader>> _remoteLoaders;
    /// The newest load asked for of each participant; an older one that arrives is not worn.
    std::map<std::string, std::uint64_t> _latestLoad;
    std::uint64_t _loadCount = 0;
    engine::Ref<AvatarPoolSync> _pool;
    bool _poolSubscribed = false;
    /// Participants waiting for a file of the host's pool, by its fetch key; each at most once a list.
    std::map<std::string, std::vector<std::string>> _pendingFetch;
    std::set<std::string> _everSeenInState;
    bool _loggedPeerRoster = false;
    std::map<std::string, std::string> _peerNames;
    VoiceSlotMap _voiceSlots;

    std::shared_ptr<engine::RemoteVideoTrack> _latestVideoTrack;
    std::shared_ptr<engine::RemoteAudioTrack> _latestAudioTrack;
    engine::Ref<engine::AudioSource> _hostAudioSource;
    engine::Ref<AudioGain> _hostGain;
    std::shared_ptr<engine::RemoteAudioTrack> _hostAudioTrackRef;
    float _hostStreamVolume = 1;
};

} // namespace quamel
