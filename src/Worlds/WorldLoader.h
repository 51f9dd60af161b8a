#pragma once

#include "Core/Json.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "Gltf/GltfImporter.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class FrameBudget;
class Material;
class Object;
class RenderTexture;
class TextureBase;
} // namespace engine

namespace quamel {

/// The records of a world's manifest, which `WorldLoader` names. They stand outside the class so that a record
/// kept in an optional field is complete where the optional is made.
namespace manifest {

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;
    ENGINE_RECORD(Vec3, x, y, z)
};
struct Vec3WithYaw {
    float x = 0;
    float y = 0;
    float z = 0;
    float rot_y = 0;
    ENGINE_RECORD(Vec3WithYaw, x, y, z, rot_y)
};
struct ScreenAnchor {
    float x = 0;
    float y = 0;
    float z = 0;
    float scale = 0;
    ENGINE_RECORD(ScreenAnchor, x, y, z, scale)
};

struct WorldLighting {
    bool realtime_only = false;
    std::vector<float> ambient_color;
    float ambient_intensity = 0;
    std::vector<float> directional_color;
    float directional_intensity = 0;
    float directional_yaw_deg = 0;
    float directional_pitch_deg = 0;
    bool shadows = false;
    std::vector<float> skybox_color;
    float exposure_baseline = 0;
    bool fog_enabled = false;
    std::vector<float> fog_color;
    float fog_density = 0;
    ENGINE_RECORD(WorldLighting, realtime_only, ambient_color, ambient_intensity, directional_color,
                  directional_intensity, directional_yaw_deg, directional_pitch_deg, shadows, skybox_color,
                  exposure_baseline, fog_enabled, fog_color, fog_density)
};
struct Interactable {
    std::string id;
    std::string type;
    std::optional<Vec3> pos;
    float rot_y = 0;
    std::string extra;
    ENGINE_RECORD(Interactable, id, type, pos, rot_y, extra)
};

/// The manifest. Positions and yaws are the glTF scene's right-handed values: an engine position is (x, y, -z)
/// of a manifest position, and an engine yaw is 180 - rot_y.
struct WorldManifest {
    using WorldLighting = manifest::WorldLighting;
    using Interactable = manifest::Interactable;

    std::string spec_version;
    std::string name;
    std::string description;
    std::string author;
    std::string version;
    int max_users = 0;
    Vec3WithYaw spawn;
    std::optional<ScreenAnchor> screen_anchor;
    float world_scale = 0;
    std::optional<WorldLighting> lighting;
    std::optional<std::vector<Interactable>> interactables;
    ENGINE_RECORD(WorldManifest, spec_version, name, description, author, version, max_users, spawn, screen_anchor,
                  world_scale, lighting, interactables)

    /// `spawn` as stored, not converted.
    glm::vec3 SpawnPosition() const { return {spawn.x, spawn.y, spawn.z}; }
    float SpawnYaw() const { return spawn.rot_y; }
};

} // namespace manifest

/// Turns a world archive (".quamelworld": a zip with "scene.glb" and "manifest.json") into a "WorldRoot" object:
/// keeps the extracted archives in a cache under the persistent data directory, imports the scene with the world
/// fix-ups, gives collider-less meshes colliders baked on a worker, adds the manifest's element anchors, binds the
/// elements and applies the world's lighting. Each load calls its callback exactly once, on the main thread, unless
/// the loader's object is destroyed first (deactivating it does not stop a load); every failure, a full disk or an
/// unusable cache folder included, calls back with an absent result. Two loads on one loader run side by side and
/// are not told apart: a caller that keeps only the newest captures a generation of its own in the callback.
///
/// Archives come from strangers: extraction writes nothing outside the cache folder, and a broken archive or scene
/// ends in an absent result with its warning, never in a crash.
///
/// The static members are the developer's material overrides (the albedo floor and forced metal and smoothness),
/// driven from the debug channel; the albedo floor is applied at its level on every load.
class WorldLoader : public engine::Component {
public:
    using Vec3 = manifest::Vec3;
    using Vec3WithYaw = manifest::Vec3WithYaw;
    using ScreenAnchor = manifest::ScreenAnchor;
    using WorldManifest = manifest::WorldManifest;

    /// A manifest's position and yaw in the engine's space: (x, y, -z), and 180 - rot_y.
    static glm::vec3 ToScenePosition(float x, float y, float z) { return {x, y, -z}; }
    static float ToSceneYaw(float manifestYaw) { return SceneYawOffset - manifestYaw; }
    static constexpr float SceneYawOffset = 180;

    /// On success the manifest and the new "WorldRoot"; on every failure both absent.
    using WorldReady = std::function<void(std::optional<WorldManifest>, engine::Object*)>;

    static constexpr int MaxCachedWorldExtracts = 6;
    static constexpr const char* MarkerFileName = ".extracted";
    static constexpr const char* ArchiveFileName = "world.quamelworld";
    static constexpr const char* SceneFileName = "scene.glb";
    static constexpr const char* ManifestFileName = "manifest.json";
    /// The folder of an absent hash.
    static constexpr const char* DefaultCacheKey = "default";

    /// The cache's folder under the persistent data directory.
    std::string CacheDirName = "worlds";

    /// A content hash names one folder of the cache, so a key that is empty, "." or "..", or holds a slash, a
    /// backslash or a NUL, is refused with a warning and an absent result.

    /// Downloads (or, with a complete extraction in the cache, skips straight to) the archive at the URL, which may
    /// be any address the HTTP client takes, a file:// one inside the application's assets included.
    void LoadFromUrl(const std::string& url, const std::optional<std::string>& contentHash, WorldReady onReady);
    /// Copies and extracts an archive on the device, on a worker, unless the cache already holds it. A file staged
    /// by the host transfer is deleted once it has been extracted; any other file is left alone.
    void LoadFromLocalPath(const std::string& localPath, const std::optional<std::string>& contentHash,
                           WorldReady onReady);

    /// Deletes, recursively, every cache folder beyond the `MaxCachedWorldExtracts` most recently used, once there
    /// are more than that, but never `keepDir`.
    static void EvictStaleWorldCaches(const std::filesystem::path& rootDir, const std::filesystem::path& keepDir);

    /// Adds an empty anchor object "[QUAMEL_<type>]_<id>" under the parent for every manifest element with a type
    /// and an id, at the element's position and yaw converted to the engine's space, so that an element works
    /// without a node of that name in the scene.
    static void SpawnManifestMarkers(const std::string& manifestJson, engine::Object* parent);

    /// Gives every mesh under the root (inactive objects included) whose object has no collider a non-convex mesh
    /// collider. The distinct meshes are baked together on a worker; the colliders are attached at most 8 a frame.
    /// Skinned meshes are left out: their triangles follow bones that a baked mesh cannot.
    static engine::Task<> AutoCollideMeshesAsync(engine::Object& root);

    /// The longest stretch of main-thread import work within one frame, in seconds, of the last import that
    /// finished on this loader; for the benchmarks.
    /// How the last import shared the main thread out, for the benchmarks.
    const engine::gltf::ImportTimings& LastImportTimings() const { return _lastImportTimings; }

    /// The lighting-friendliness pass over an imported world: no ambient occlusion, every material double-sided,
    /// renderers on blended probes, strongly metallic materials made dielectric; ends with the albedo floor.
    static void NeutraliseAmbientOcclusion(engine::Object& root);

    /// The albedo floor's level, 0..1 in colour units; 0.001 or less is off. Dropped on a world swap.
    static float AlbedoFloor;
    /// The imported root of the last world that went through the floor step, for the diagnostics.
    static engine::Object* LastLoadedWorldRoot();
    static void ApplyAlbedoFloor(engine::Object* root);
    /// Sets the level, puts back what the last flooring changed and floors the last world again.
    static void ReFloorWorld(float newFloor);
    static void RestoreAlbedoOriginals();
    /// Forces metal and smoothness on the last world's materials; a negative value leaves that one alone.
    static void DebugSetPbr(float metallic, float smoothness);

private:
    struct CachePaths {
        std::filesystem::path Folder;
        std::filesystem::path Archive;
        std::filesystem::path Marker;
        std::filesystem::path Scene;
        std::filesystem::path Manifest;
        bool Complete() const;
    };
    /// The cache folder's paths, its folder created; none, with the warning logged, when that cannot be.
    std::optional<CachePaths> PathsFor(const std::optional<std::string>& contentHash) const;
    static bool IsSingleFolderName(std::string_view key);

    engine::Task<> UrlRoutine(std::string url, std::optional<std::string> contentHash, WorldReady onReady);
    engine::Task<> LocalRoutine(std::string localPath, std::optional<std::string> contentHash, WorldReady onReady);
    engine::Task<> CommonTail(CachePaths paths, WorldReady onReady);
    static engine::Task<engine::Object*> LoadGlbAsync(std::filesystem::path path, engine::FrameBudget& budget,
                                                      engine::gltf::ImportTimings& timings);
    static void TryDeleteDcStagingCopy(const std::string& localPath);

    /// Empties the folder of every file but the archive, extracts the archive into it and writes the marker.
    /// Any thread; throws what went wrong.
    static void ExtractIntoCache(const CachePaths& paths);
    /// Sets the marker's time to now, the folder's last use.
    static void StampLastUse(const CachePaths& paths);

    static std::shared_ptr<engine::RenderTexture> BlitFloor(const std::shared_ptr<engine::TextureBase>& source);

    engine::gltf::ImportTimings _lastImportTimings;
};

} // namespace quamel
