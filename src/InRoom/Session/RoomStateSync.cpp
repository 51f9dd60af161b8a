/*
 * Keeps the current room state and works out whether the local user is the host. A packet is
 * unwrapped, parsed and installed; the join seed takes the same path, but only while nothing is
 * installed. Install puts the new state in place before it raises the event, so a listener that
 * calls Current already sees it.
 */
#include "InRoom/Session/RoomStateSync.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "InRoom/Session/Frames.h"

#include <exception>

namespace quamel {

namespace {

constexpr std::string_view AnonPrefix = "anon-";

std::string DirectionalIntensity(const RoomStateSync::RoomState& state)
{
    // Used for the log line only, where an empty value shows that the state came without settings.
    if (!state.settings)
        return "";
    return engine::FixedPoint(state.settings->lighting.directional_intensity, 2);
}

/// The user id of a peer id: what comes before its first colon.
std::string_view UserPart(std::string_view peerId)
{
    // Without a colon, find gives npos and the whole id is kept: "42:pc" gives "42", and "42"
    // stays "42".
    return peerId.substr(0, peerId.find(':'));
}

} // namespace

RoomSettings RoomSettings::Default()
{
    RoomSettings settings;
    settings.lighting = {
        .mood = "daylight",
        .brightness_ev = 0,
        .time_of_day = 0.55F,
        .warmth = 0,
        .override_authored = false,
        .shadows = false,
        .directional_intensity = 1.6F,
        .directional_color = {1.0F, 0.96F, 0.9F},
        .ambient_color = {0.55F, 0.56F, 0.6F},
        .ambient_intensity = 1.0F,
    };
    settings.mic = {.all_peers_muted = false, .noise_gate_threshold = 0.005F};
    settings.comfort = {.smooth_turn_deg_per_sec = 90, .walk_speed_mps = 3.2F, .vignette_aperture_size = 0.35F};
    return settings;
}

void RoomStateSync::OnIncoming(engine::ByteView packet)
{
    const auto payload = PacketFrame::ReadPayload(packet, KindRoomState);
    if (!payload || payload->empty())
        return;

    try {
        // Malformed JSON throws or gives an empty result. Either way nothing is installed and the
        // last state stays.
        auto state = engine::json::Read<RoomState>(engine::AsText(*payload));
        if (!state)
            return;
        // Logged before Install, because the move leaves the state's strings unspecified.
        engine::Log::Info("[RoomStateSync] received room.state ({}B) world={} host={} dirInt={}", payload->size(),
                          state->world_id, state->host_id, DirectionalIntensity(*state));
        Install(std::move(*state));
    } catch (const std::exception& error) {
        engine::Log::Warning("[room.state] parse failed: {}", error.what());
    }
}

void RoomStateSync::SeedFromJoinResponse(RoomState seed)
{
    if (_last)
        return;
    Install(std::move(seed));
}

bool RoomStateSync::IsLocalHost(const RoomState* state, std::string_view localUserId)
{
    if (!state)
        return false;
    // An id that is empty once normalised names nobody, so it must not match a host id with an empty user part.
    const std::string local = Normalize(localUserId);
    if (local.empty())
        return false;
    const std::string hostUser = Normalize(state->host_user_id);
    if (!hostUser.empty() && hostUser == local)
        return true;
    // Also reached when the host's user id is set but differs. A host_id of "anon-42:pc" gives
    // "anon-42", then "42", and matches a local id of "42" or "anon-42".
    if (state->host_id.empty())
        return false;
    return Normalize(UserPart(state->host_id)) == local;
}

bool RoomStateSync::IsLocalHost(const engine::Ref<RoomStateSync>& room, const TokenStore* tokens)
{
    if (!room || !tokens)
        return false;
    return IsLocalHost(room->Current().get(), tokens->UserID());
}

std::string RoomStateSync::Normalize(std::string_view id)
{
    if (engine::StartsWith(id, AnonPrefix))
        id.remove_prefix(AnonPrefix.size());
    return std::string(id);
}

void RoomStateSync::Install(RoomState state)
{
    // The local pointer keeps this state alive during the raise, even if a listener installs
    // another one and so replaces _last.
    auto installed = std::make_shared<const RoomState>(std::move(state));
    _last = installed;
    OnStateChanged.Raise(*installed);
}

} // namespace quamel
