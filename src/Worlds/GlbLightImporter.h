#pragma once

#include "Core/Bytes.h"
#include "Core/Json.h"
#include "Scene/Component.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Light;
class Transform;
namespace gltf {
struct ImportedInstance;
}
} // namespace engine

namespace quamel {

/// A spot light's cone, in radians, half angles.
struct GlbLightSpot {
    float innerConeAngle = 0;
    /// The glTF default.
    float outerConeAngle = 0.78539816F;
    ENGINE_RECORD(GlbLightSpot, innerConeAngle, outerConeAngle)
};

/// A light of the file, as far as the conversion reads it.
struct GlbLightRecord {
    std::string name;
    std::string type;
    std::vector<float> color;
    float intensity = 1;
    float range = 0;
    std::optional<GlbLightSpot> spot;
    ENGINE_RECORD(GlbLightRecord, name, type, color, intensity, range, spot)
};

/// Turns the file's punctual lights (the "KHR_lights_punctual" extension, which the importer leaves alone) into
/// engine lights on their nodes' objects, without shadows. Photometric intensities are squeezed onto a log scale
/// that suits the headset's exposure, and lamp ranges are stretched for worlds larger than a room. A broken file
/// adds nothing and logs why; nothing here throws for what a file holds.
class GlbLightImporter {
public:
    struct ImportResult {
        int LightsImported = 0;
        int LightsSkipped = 0;
        /// The JSON names the extension somewhere.
        bool DeclaresKhrLights = false;
    };

    static constexpr float DefaultRange = 15;
    static constexpr float MaxRange = 30;

    /// Takes the bytes that were imported and what the importer made of them; the node objects must be in the
    /// file's node order. Main thread only.
    static ImportResult ImportLights(engine::ByteView glbBytes, const engine::gltf::ImportedInstance& instance);

    using LightRecord = GlbLightRecord;

    /// Adds the engine light for the record to the object; false (and nothing added) for an unknown type.
    static bool TryAttach(engine::Transform& transform, const LightRecord& light);
    /// 0 or less: `DefaultRange`; otherwise 1..`MaxRange`.
    static float ResolveRange(float range);
    /// Candela for point and spot lights.
    static float ConvertPositionalIntensity(float intensity);
    /// Lux for directional lights.
    static float ConvertDirectionalIntensity(float intensity);
    /// Lengthens point and spot ranges under the root by the square root of how many times the world's diagonal
    /// exceeds 20 m, never past `MaxRange`.
    static void ScaleLampRangesByWorldBounds(const engine::gltf::ImportedInstance& instance);
    /// The JSON chunk, or none when the container does not hold up.
    static std::optional<std::string_view> ExtractGlbJson(engine::ByteView glbBytes);
};

/// Left on an imported world's root: what the light import found.
class GlbLightImportMarker : public engine::Component {
public:
    int LightsImported = 0;
    bool DeclaresKhrLights = false;
};

} // namespace quamel
