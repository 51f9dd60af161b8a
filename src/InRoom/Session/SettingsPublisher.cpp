/*
 * Turns a change of one setting into a full settings record and sends it to the host PC as JSON.
 * The setters copy the last settings received, alter a few fields and pass the record to Publish,
 * which makes the checks and sends. True means that the packet was handed to the channel, not that
 * the room has changed.
 */
#include "InRoom/Session/SettingsPublisher.h"

#include "Core/Json.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "InRoom/Session/Frames.h"
#include "InRoom/Session/QuamelChannel.h"

#include <algorithm>

namespace quamel {

namespace {

constexpr const char* DefaultMood = "daylight";
constexpr float MoodsOwnTimeOfDay = -1;

} // namespace

bool SettingsPublisher::IsLocalUserHost() const
{
    return RoomStateSync::IsLocalHost(RoomState, TokenStore.get());
}

bool SettingsPublisher::SetMood(const std::string& mood)
{
    RoomStateSync::RoomSettings settings = CloneCurrentSettings();
    settings.lighting.mood = mood.empty() ? DefaultMood : mood;
    settings.lighting.brightness_ev = 0;
    settings.lighting.time_of_day = MoodsOwnTimeOfDay;
    settings.lighting.warmth = 0;
    return Publish(settings);
}

bool SettingsPublisher::SetBrightnessEv(float ev)
{
    RoomStateSync::RoomSettings settings = CloneCurrentSettings();
    // Out-of-range values are moved to the nearest limit and not refused: 5 is sent as 3, and -4.5
    // as -3.
    settings.lighting.brightness_ev = std::clamp(ev, MinBrightnessEv, MaxBrightnessEv);
    return Publish(settings);
}

bool SettingsPublisher::Publish(const RoomStateSync::RoomSettings& settings)
{
    // Checked first, so a user who is not the host gets this reason even when the channel is
    // closed as well.
    if (!IsLocalUserHost()) {
        engine::Log::Warning("[SettingsPublisher] dropped — not local host.");
        return false;
    }
    if (!Channel || !Channel->IsOpen()) {
        engine::Log::Warning("[SettingsPublisher] dropped — DC not open.");
        return false;
    }
    const std::string payload = engine::json::Write(settings);
    // Measures the JSON alone, before it is framed; a payload of exactly MaxFrameLength still goes
    // out.
    if (payload.size() > MaxFrameLength) {
        engine::Log::Warning("[SettingsPublisher] payload too large: {}", payload.size());
        return false;
    }
    Channel->Send(PacketFrame::Write(KindClientSettings, payload), true);
    const auto& lighting = settings.lighting;
    engine::Log::Info("[SettingsPublisher] sent {}B settings update: mood={} ev={} tod={}", payload.size(),
                      lighting.mood, engine::FixedPoint(lighting.brightness_ev, 2),
                      engine::FixedPoint(lighting.time_of_day, 2));
    return true;
}

RoomStateSync::RoomSettings SettingsPublisher::CloneCurrentSettings() const
{
    // Holding the shared pointer keeps the state alive while its settings are copied.
    const auto current = RoomState ? RoomState->Current() : nullptr;
    // A state that came without settings counts as none. The first change then also sends the
    // default of every field it does not touch.
    if (current && current->settings)
        return *current->settings;
    engine::Log::Info("[SettingsPublisher] no current settings yet; synthesizing default object for first publish.");
    return RoomStateSync::RoomSettings::Default();
}

} // namespace quamel
