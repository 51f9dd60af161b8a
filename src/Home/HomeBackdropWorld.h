#pragma once

#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "Render/Mesh.h"
#include "Scene/Component.h"
#include "Worlds/WorldLoader.h"

#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

namespace engine {
class Object;
} // namespace engine

namespace quamel {

/// The Home scene's world: at start it loads the home world that ships with the application, through a loader of
/// its own, hides the fallback room once the world is there and stands the rig in it: in the middle of the room
/// facing the world's mirror when it has one, else at its spawn. Once head tracking has settled it turns the rig
/// about the head so that the user looks at the scene's first mirror, whichever way the user faced, and takes that
/// job from the rig's own start-up turn. A failed load leaves the fallback room as it is. Once per scene load; main
/// thread.
///
/// For diagnostics, "quamel-backdrop-world.txt" in the persistent data directory names another cache key: the
/// world cached under it is shown instead, and without one the home world is cached under that key.
class HomeBackdropWorld : public engine::Component {
public:
    static constexpr const char* DefaultWorldRelPath = "Worlds/default-home.quamelworld";
    static constexpr const char* OverrideFileName = "quamel-backdrop-world.txt";
    static constexpr const char* CacheKeyPrefix = "home-default-";
    /// The longest wait for a horizontal view, in frames.
    static constexpr int MaxSettleFrames = 180;

    /// Shown until a world is loaded; may be unset.
    engine::Ref<engine::Object> ProceduralRoom;

    /// "home-default-" and the application's version, unless the override file names another.
    static std::string CacheKey();
    /// The first element of that type exactly, or none (also without a manifest list).
    static const WorldLoader::WorldManifest::Interactable* FindInteractable(const WorldLoader::WorldManifest& m,
                                                                            std::string_view type);
    /// The box around every renderer under the root, inactive ones too; none without a renderer.
    static std::optional<engine::Bounds> TryWorldBoundsXZ(engine::Object& root);

    /// The loader's callback.
    void OnWorldReady(std::optional<WorldLoader::WorldManifest> manifest, engine::Object* worldRoot);

protected:
    void OnStart() override;

private:
    bool FindRig();
    void PlaceRig(const WorldLoader::WorldManifest& manifest, engine::Object& worldRoot);
    engine::Task<> FaceMirrorAfterSettle();
    static std::string FileUrl(const std::filesystem::path& path);

    engine::Ref<engine::Object> _rig;
    engine::Ref<engine::Object> _camera;
    engine::Ref<WorldLoader> _loader;
};

} // namespace quamel
