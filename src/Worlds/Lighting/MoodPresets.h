#pragma once

#include <array>
#include <string_view>

namespace quamel {

/// The named lighting moods a room can be in, as the light rig expands them. A mood name is looked up without
/// regard to case; "custom", an empty name and any name the table lacks all get the neutral last row.
struct MoodPresets {
    struct Preset {
        /// 0..1, where the sun stands when the room's settings give no time of day.
        float TimeOfDay = 0.55F;
        /// Added to the room's exposure by the in-room exposure volume.
        float BrightnessBiasEv = 0;
        /// -1..1, added to the room's own warmth.
        float Warmth = 0;
        /// Scales the ceiling fill of indoor worlds; 0 or less counts as 1.
        float CeilingFillIntensity = 1;
        float ReflectionIntensity = 1;
        /// False greys the sky and lowers the ambient, as under a roof.
        bool VisibleSky = true;
    };

    /// The named moods, in the order the menus offer them ("custom" is not one of them).
    static constexpr std::array<std::string_view, 5> All = {"daylight", "sunset", "indoor", "cinema", "night"};

    static Preset Get(std::string_view mood);
};

} // namespace quamel
