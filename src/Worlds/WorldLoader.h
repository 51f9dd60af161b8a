#pragma once

#include "Core/Json.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Material;
class Object;
class RenderTexture;
class TextureBase;
} // namespace engine

namespace quamel {

/// Turns a world archive (".quamelworld": a zip with "scene.glb" and "manifest.json") into a "WorldRoot" object:
/// keeps the extracted archives in a cache under the persistent data directory, imports the scene with the world
/// fix-ups, gives collider-less meshes colliders baked on a worker, adds the manifest's element anchors, binds the
/// elements and applies the world's lighting. Each load calls its callback exactly once, on the main thread, unless
/// the loader's object is destroyed first; two loads on one loader run side by side.
///
/// Archives come from strangers: extraction writes nothing outside the cache folder, and a broken archive or scene
/// ends in an absent result with its warning, never in a crash.
///
/// The static members are the developer's material overrides (the albedo floor and forced metal and smoothness),
/// driven from the debug channel; the albedo floor is applied at its level on every load.
class WorldLoader : public engine::Component {
public:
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

    /// The manifest. Positions and yaws are the glTF scene's right-handed values: an engine position is (x, y, -z)
    /// of a manifest position, and an engine yaw is 180 - rot_y.
    struct WorldManifest {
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
    CachePaths PathsFor(const std::optional<std::string>& contentHash) const;

    engine::Task<> UrlRoutine(std::string url, std::optional<std::string> contentHash, WorldReady onReady);
    engine::Task<> LocalRoutine(std::string localPath, std::optional<std::string> contentHash, WorldReady onReady);
    engine::Task<> CommonTail(CachePaths paths, WorldReady onReady);
    static engine::Task<engine::Object*> LoadGlbAsync(std::filesystem::path path);
    static engine::Task<> AutoCollideMeshesAsync(engine::Object& root);
    static void TryDeleteDcStagingCopy(const std::string& localPath);

    static std::shared_ptr<engine::RenderTexture> BlitFloor(const std::shared_ptr<engine::TextureBase>& source);
};

} // namespace quamel
