#pragma once

#include "Auth/TokenStore.h"
#include "Core/Bytes.h"
#include "Core/Event.h"
#include "Core/Json.h"
#include "Scene/Component.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quamel {

/// The records of the room state that the host PC sends (kind 2), as `RoomStateSync` names them.
struct PeerAvatar {
    std::string peer_id;
    /// As a rule the avatar's pool key; else a URL, a bare hash or an avatar file name; empty for the default.
    std::string url;
    std::string display_name;
    ENGINE_RECORD(PeerAvatar, peer_id, url, display_name)
};

struct PeerSeat {
    std::string seat_id;
    std::string peer_id;
    ENGINE_RECORD(PeerSeat, seat_id, peer_id)
};

struct LightingSettings {
    /// "custom" means the host's own values below.
    std::string mood;
    float brightness_ev = 0;
    /// 0..1; -1 takes the mood's own time of day.
    float time_of_day = 0;
    float warmth = 0;
    bool override_authored = false;
    bool shadows = false;
    float directional_intensity = 0;
    std::vector<float> directional_color;
    std::vector<float> ambient_color;
    float ambient_intensity = 0;
    ENGINE_RECORD(LightingSettings, mood, brightness_ev, time_of_day, warmth, override_authored, shadows,
                  directional_intensity, directional_color, ambient_color, ambient_intensity)
};

struct MicSettings {
    bool all_peers_muted = false;
    float noise_gate_threshold = 0;
    ENGINE_RECORD(MicSettings, all_peers_muted, noise_gate_threshold)
};

struct ComfortSettings {
    float smooth_turn_deg_per_sec = 0;
    float walk_speed_mps = 0;
    float vignette_aperture_size = 0;
    ENGINE_RECORD(ComfortSettings, smooth_turn_deg_per_sec, walk_speed_mps, vignette_aperture_size)
};

/// A new record is all zeros; the room's defaults are `Default()`.
struct RoomSettings {
    LightingSettings lighting;
    MicSettings mic;
    ComfortSettings comfort;
    ENGINE_RECORD(RoomSettings, lighting, mic, comfort)

    /// The room's defaults: daylight at 0.55 of the day, and the sun, sky and comfort values of a new room.
    static RoomSettings Default();
};

struct RoomState {
    std::string room_id;
    /// Empty for the default room.
    std::string world_id;
    std::string host_default_avatar;
    /// The host's peer id: user id, a colon and a device word.
    std::string host_id;
    std::string host_user_id;
    std::string host_vps_user_id;
    std::string host_display_name;
    std::vector<std::string> peers;
    bool capture_live = false;
    /// Absent when the host sent none, which removes nobody; an empty list means everyone else has left.
    std::optional<std::vector<PeerAvatar>> peer_avatars;
    std::vector<PeerSeat> peer_seats;
    /// Absent when the host sent none; consumers then leave their settings as they are.
    std::optional<RoomSettings> settings;
    /// Kind, ":" and id of the captured screen source.
    std::string capture_source;
    std::int64_t ts_unix_ms = 0;
    ENGINE_RECORD(RoomState, room_id, world_id, host_default_avatar, host_id, host_user_id, host_vps_user_id,
                  host_display_name, peers, capture_live, peer_avatars, peer_seats, settings, capture_source,
                  ts_unix_ms)
};

/// Holds the room's state as the host PC last sent it, and tells who the host is. Every state received replaces the
/// last, whatever its time stamp. Readers share the one installed state.
class RoomStateSync : public engine::Component {
public:
    static constexpr std::uint8_t KindRoomState = 2;

    using PeerAvatar = quamel::PeerAvatar;
    using PeerSeat = quamel::PeerSeat;
    using LightingSettings = quamel::LightingSettings;
    using MicSettings = quamel::MicSettings;
    using ComfortSettings = quamel::ComfortSettings;
    using RoomSettings = quamel::RoomSettings;
    using RoomState = quamel::RoomState;

    /// Raised with each state installed, also when it equals the last.
    engine::Event<const RoomState&> OnStateChanged;

    /// The last state installed; none until the join seed or the host's first state.
    std::shared_ptr<const RoomState> Current() const { return _last; }

    /// A whole kind-2 packet from the router. A short or foreign packet is dropped without a message.
    void OnIncoming(engine::ByteView packet);
    /// Installs the state that the join response implies, unless the host's own state arrived first.
    void SeedFromJoinResponse(RoomState seed);

    /// Whether the local user hosts the room: by the host's user id, else by the user id in the host's peer id.
    /// Ids compare exactly, after `Normalize`.
    static bool IsLocalHost(const RoomState* state, std::string_view localUserId);
    /// The host check of a component that holds the room state and the credential holder: false while either is
    /// unset.
    static bool IsLocalHost(const engine::Ref<RoomStateSync>& room, const TokenStore* tokens);
    /// The id without a leading "anon-".
    static std::string Normalize(std::string_view id);

private:
    void Install(RoomState state);

    std::shared_ptr<const RoomState> _last;
};

} // namespace quamel
