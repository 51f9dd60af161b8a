#pragma once

namespace quamel {

/// The names by which worlds, the light rig and the mirrors ask for their shaders. They stand for the engine's own
/// programs, under the names that world files and diagnostics use.
struct WorldShaders {
    static constexpr const char* ProceduralSky = "QUAMEL/ProceduralSky";
    static constexpr const char* AlbedoFloor = "QUAMEL/AlbedoFloor";
    static constexpr const char* MirrorSurface = "QUAMEL/MirrorSurface";

    /// Makes the names known; any number of calls, from any component, before the first lookup.
    static void Register();
};

} // namespace quamel
