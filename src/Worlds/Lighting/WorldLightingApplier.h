#pragma once

#include "Worlds/WorldLoader.h"

#include <optional>

namespace engine {
class Object;
}

namespace quamel {

/// Lights a newly loaded world: resets and applies its manifest's fog and exposure baseline, tames its own lights
/// (no lamp brighter than `MaxLightIntensity`, no point or spot light reaching past `MaxLightRange`) and hands it to
/// the light rig. The world loader calls it once a world, after binding its elements and before reporting it ready.
/// A world without a lighting record gets no fog and a baseline of 0, and still reaches the rig.
struct WorldLightingApplier {
    using WorldLighting = WorldLoader::WorldManifest::WorldLighting;

    static constexpr float MaxLightIntensity = 10.0F;
    static constexpr float MaxLightRange = 50.0F;

    static void Apply(const std::optional<WorldLighting>& lighting, engine::Object* worldRoot);

    /// Clamps over-bright lights and drops oversized point and spot lights, inactive ones included; true when a
    /// usable light of the world's own remains, so that the rig leaves its ceiling fill off.
    static bool PruneInsaneLights(engine::Object& worldRoot);
    /// Takes the baked lightmaps off every renderer of a world that asks to be lit in real time only.
    static void StripBakedLightmaps(engine::Object& worldRoot);
};

} // namespace quamel
