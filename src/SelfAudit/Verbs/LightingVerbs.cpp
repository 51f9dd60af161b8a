/*
 * Debug commands that change lighting, world materials and mirrors while the program runs, each
 * answering with a line through Result. Mood and brightness go through the SettingsPublisher, so
 * they reach the whole room when the publisher accepts them; only mood has a local fallback. The
 * ambient, floor, PBR and clip commands act directly on the light rig, the world loader or the
 * mirrors.
 */
#include "SelfAudit/DebugControlChannel.h"

#include "Core/Text.h"
#include "InRoom/Session/SettingsPublisher.h"
#include "Scene/World.h"
#include "Worlds/Lighting/QuamelLightRig.h"
#include "Worlds/PlanarReflections.h"
#include "Worlds/WorldLoader.h"

#include <fmt/format.h>

namespace quamel {

namespace {
constexpr const char* DefaultMood = "daylight";
} // namespace

// An empty request means daylight. Once the publisher accepts the mood, the method returns without
// touching the rig, because the room's echo will apply it here too.
void DebugControlChannel::DoMood(const std::string& requested)
{
    const std::string mood = requested.empty() ? DefaultMood : requested;
    SettingsPublisher* publisher = engine::World::Current().FindFirst<SettingsPublisher>();
    if (publisher && publisher->SetMood(mood)) {
        Result("mood '" + mood + "' published (host) \u2014 room.state echo applies it to every peer");
        return;
    }
    RoomStateSync::LightingSettings lighting;
    lighting.mood = mood;
    lighting.time_of_day = QuamelLightRig::UnauthoredTimeOfDay;
    QuamelLightRig::EnsureExists().ApplyMood(lighting);
    // This point is reached either without a publisher or after it refused, so its presence alone
    // tells the two reasons apart.
    const char* reason = publisher ? "not host / DC closed \u2014 publish refused" : "no SettingsPublisher in scene";
    Result("mood '" + mood + "' applied locally (" + reason + ")");
}

void DebugControlChannel::DoBrightness(float ev)
{
    SettingsPublisher* publisher = engine::World::Current().FindFirst<SettingsPublisher>();
    if (!publisher) {
        Result("brightness: no SettingsPublisher (not in room)");
        return;
    }
    const std::string shown = engine::FixedPoint(ev, 1);
    // A refusal changes nothing locally, so the value can't drift from the one the room shares.
    if (publisher->SetBrightnessEv(ev))
        Result("brightness " + shown + " EV published (host)");
    else
        Result("brightness " + shown + " EV dropped \u2014 not host (EV rides room.state; no local fallback)");
}

void DebugControlChannel::DoAmbient(float multiplier)
{
    QuamelLightRig& rig = QuamelLightRig::EnsureExists();
    // The old boost has to be read before the rig applies again, as that replaces it. Setting the
    // multiplier alone is not enough: ReapplyLast brings it into effect, and only then does the
    // second reading show the new boost.
    const float before = QuamelLightRig::LastAppliedAmbientBoost();
    QuamelLightRig::SetDebugAmbientMult(multiplier);
    rig.ReapplyLast();
    const float after = QuamelLightRig::LastAppliedAmbientBoost();
    const char* note =
        rig.IsCustomMoodActive() ? " \u2014 NO-OP in custom mood (boost only applies to mood presets)" : "";
    Result(fmt::format("ambient mult {}: applied boost {} \u2192 {}; -1=computed{}", engine::FixedPoint(multiplier, 2),
                       engine::FixedPoint(before, 2), engine::FixedPoint(after, 2), note));
}

void DebugControlChannel::DoFloor(float level)
{
    // The loader warns by itself when no world is loaded; the line reads the same either way.
    WorldLoader::ReFloorWorld(level);
    Result(fmt::format("albedo floor set to {} (re-floored loaded world; 0=restore originals)",
                       engine::FixedPoint(level, 2)));
}

void DebugControlChannel::DoPbr(float metallic, float smoothness)
{
    WorldLoader::DebugSetPbr(metallic, smoothness);
    Result(fmt::format("pbr set metallic={} smoothness={} on loaded world", engine::FixedPoint(metallic, 2),
                       engine::FixedPoint(smoothness, 2)));
}

void DebugControlChannel::DoClip(float offset)
{
    std::vector<PlanarReflections*> mirrors;
    engine::World::Current().FindAll(mirrors);
    int count = 0;
    for (PlanarReflections* mirror : mirrors) {
        // Inactive mirrors keep their old offset and aren't counted, so "0 mirror(s)" can also
        // mean that the mirrors are all switched off.
        if (!mirror->IsActiveAndEnabled())
            continue;
        mirror->m_settings.m_ClipPlaneOffset = offset;
        ++count;
    }
    Result(fmt::format("clip plane offset set to {} on {} mirror(s)", engine::FixedPoint(offset, 3), count));
}

} // namespace quamel
