#pragma once

#include "Core/Json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Object;
class Transform;
} // namespace engine

namespace quamel {

/// The records of a world manifest's elements and of their options, as `WorldElementBinder` reads them. They stand
/// outside it so that each is complete where another one holds it.
namespace world_elements {

struct ManifestVec3 {
    float x = 0;
    float y = 0;
    float z = 0;
    ENGINE_RECORD(ManifestVec3, x, y, z)
};
struct ManifestEntry {
    std::string id;
    std::string type;
    std::optional<ManifestVec3> pos;
    /// Degrees.
    float rot_y = 0;
    /// The text of a JSON object: the options of the element's type.
    std::string extra;
    ENGINE_RECORD(ManifestEntry, id, type, pos, rot_y, extra)
};
struct FullManifest {
    std::vector<ManifestEntry> interactables;
    ENGINE_RECORD(FullManifest, interactables)
};

struct MirrorExtras {
    float width = 0;
    float height = 0;
    int texture_size = 0;
    /// Layer bits; 0 for every layer.
    int reflection_mask = 0;
    ENGINE_RECORD(MirrorExtras, width, height, texture_size, reflection_mask)
};
struct ScreenExtras {
    float width = 0;
    float height = 0;
    bool flip_h = false;
    ENGINE_RECORD(ScreenExtras, width, height, flip_h)
};
struct LightExtras {
    std::string kind;
    float intensity = 0;
    float range = 0;
    float spot_angle_deg = 0;
    /// RGB, 0..1.
    std::vector<float> color;
    bool cast_shadows = false;
    /// Read, and without effect: the light rig's moods leave these lights alone.
    bool mood_linked = false;
    ENGINE_RECORD(LightExtras, kind, intensity, range, spot_angle_deg, color, cast_shadows, mood_linked)
};

} // namespace world_elements

/// Gives the parts of a world that its manifest names a behaviour: mirrors, the screen that shows the host's
/// desktop, seats and extra lights. An element belongs to the first object named "[QUAMEL_" + type + "]_" + id under
/// the world's root, searched depth first, so a node of that name in the scene wins over the loader's empty
/// anchor, which comes after the scene.
///
/// An element's forward (+z) faces the room: a mirror reflects what lies on that side, and a screen reads right
/// from there. The quads made here face -z, so the room sees their backs; a screen is therefore shown mirrored
/// (`FlipTexture180`) unless its options say `flip_h` false.
///
/// Nothing here fails a world load: a manifest that does not parse binds nothing, options that do not parse fall
/// back to their defaults, and a missing object or an unknown type is logged and skipped. Main thread only.
struct WorldElementBinder {
    using ManifestVec3 = world_elements::ManifestVec3;
    using ManifestEntry = world_elements::ManifestEntry;
    using FullManifest = world_elements::FullManifest;
    using MirrorExtras = world_elements::MirrorExtras;
    using ScreenExtras = world_elements::ScreenExtras;
    using LightExtras = world_elements::LightExtras;

    static constexpr const char* MirrorSurfaceName = "MirrorSurface";
    static constexpr const char* ScreenSurfaceName = "ScreenSurface";

    /// Binds every element of the manifest under the root; returns how many got a behaviour.
    static int Bind(const std::string& manifestJson, engine::Object* worldRoot);

    /// "[QUAMEL_" + type + "]_" + id.
    static std::string ElementName(const ManifestEntry& entry);
    /// The root itself, then each child's subtree in order; inactive objects included.
    static engine::Object* FindByNameRecursive(engine::Transform* root, std::string_view name);
    /// True when the element got a behaviour of its type.
    static bool BindElement(const ManifestEntry& entry, engine::Object& object);
    static bool BindMirror(const ManifestEntry& entry, engine::Object& object);
    static bool BindScreen(const ManifestEntry& entry, engine::Object& object);
    static bool BindLight(const ManifestEntry& entry, engine::Object& object);
    /// A seat: a marker with the element's id that faces 180 - `rot_y`, its diamond built.
    static bool BindSit(const ManifestEntry& entry, engine::Object& object);

    /// The options in `extra`; none when it is empty or does not parse, without a message.
    template <class T>
    static std::optional<T> ParseExtras(std::string_view extra)
    {
        try {
            return engine::json::Read<T>(extra);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    /// Whether the options text names "flip_h" anywhere, in any case. Only then does a screen follow its `flip_h`
    /// (false when the options do not parse); otherwise it is shown mirrored, as the room sees its back.
    static bool ExtraHasFlipH(std::string_view extraJson);
};

} // namespace quamel
