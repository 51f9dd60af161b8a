/*
 * Finds a mood's preset by a linear scan of a small constant table whose keys are lower case,
 * which is why the asked name is lowered before it is compared.
 */
#include "Worlds/Lighting/MoodPresets.h"

#include "Core/Text.h"

#include <utility>

namespace quamel {

namespace {

using Preset = MoodPresets::Preset;

// time of day, exposure bias, warmth, ceiling fill, reflections, visible sky
const std::pair<std::string_view, Preset> Table[] = {
    {"daylight", {0.55F, 0, 0, 1.4F, 1.0F, true}},        {"sunset", {0.8F, -0.3F, 0.6F, 0.9F, 1.3F, true}},
    {"indoor", {0.55F, -0.2F, 0.25F, 1.2F, 0.8F, false}}, {"cinema", {0.2F, -1.5F, 0.1F, 0.15F, 0.4F, false}},
    {"night", {0.05F, -1.0F, -0.2F, 0.4F, 0.6F, true}},
};

// Equals the daylight row but for the ceiling fill, 1.0 here against 1.4.
constexpr Preset Neutral{0.55F, 0, 0, 1.0F, 1.0F, true};

} // namespace

MoodPresets::Preset MoodPresets::Get(std::string_view mood)
{
    const std::string key = engine::ToLowerAscii(mood);
    for (const auto& [name, preset] : Table)
        if (name == key)
            return preset;
    return Neutral;
}

} // namespace quamel
