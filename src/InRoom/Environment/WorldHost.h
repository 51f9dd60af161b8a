#pragma once

#include "Core/Event.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Scene/Component.h"
#include "Worlds/WorldLoader.h"

#include <glm/glm.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace engine {
class Object;
class Transform;
} // namespace engine

namespace quamel {

class WorldFetchSync;

/// Decides which world the user stands in, in the room scene. It follows the `world_id` of the host's room state,
/// asks the host for that world's archive (once more, 2 s later, after a transfer error), loads what arrives with a
/// loader of its own and then puts the scene in order: the connecting overlay dismissed, the curtain lifted, the
/// fallback room hidden, the default screen placed or hidden, the rig at the world's spawn, `WorldReconciled`
/// raised. A room whose state names no world settles in the fallback room the same way, without the event.
///
/// Exactly one world is on show: the world on show is destroyed when the next one starts loading, and a load that
/// a newer request or arrival has overtaken is discarded when it ends. Every terminal failure shows the fallback
/// room, unless a world is still on show, with its message in the connecting overlay, and lifts the curtain.
///
/// `QUAMEL_PREVIEW_WORLD_FILE` names an archive on disk that is loaded at start, for desktop previews; a changed
/// file gets a cache folder of its own. Main thread only.
class WorldHost : public engine::Component {
public:
    static constexpr const char* CurtainTicketKey = "WorldHost";
    static constexpr double WorldErrorRetryDelaySec = 2.0;
    static constexpr double RoomStatePollSec = 0.25;
    static constexpr const char* PreviewFileVariable = "QUAMEL_PREVIEW_WORLD_FILE";
    static constexpr const char* PreviewIdVariable = "QUAMEL_PREVIEW_WORLD_ID";

    /// The scene's default screen for the host's desktop; may be unset.
    engine::Ref<engine::Object> ScreenQuad;
    /// The room shown while no world is; may be unset.
    engine::Ref<engine::Object> ProceduralRoom;
    /// Found in the scene by type when unset.
    engine::Ref<RoomStateSync> RoomState;
    engine::Ref<WorldFetchSync> WorldFetch;

    /// Raised once a loaded world has been reconciled, whether or not a rig was found; never after a failure.
    engine::Event<> WorldReconciled;

    const std::string& CurrentWorldId() const { return _currentWorldId; }
    engine::Object* CurrentWorldRoot() const { return _currentWorldRoot.Get(); }

    void OnRoomStateChanged(const RoomStateSync::RoomState& state);
    void OnWorldReceivedFromHost(const std::string& id, const std::string& localPath, const std::string& contentHash);
    void OnWorldErrorFromHost(const std::string& id, const std::string& code);

    /// Destroys the world on show, raises the curtain and loads the archive; a load still under way is overtaken.
    void LoadWorldFromLocalPath(const std::string& localPath, const std::string& hash);
    void ClearLoadedWorld();
    void FailToProceduralFallback(const std::string& userMessage);
    /// Lets every locomotion in the scene, inactive ones too, move again once a world is in place or has failed.
    void UnlockLoadingMode();
    /// Deactivates every connecting overlay in the scene, which lets go of their curtain tickets.
    void DismissConnectingOverlay();
    /// The loader's callback for the load on show: an absent manifest or root is a failed load.
    void OnWorldReady(std::optional<WorldLoader::WorldManifest> manifest, engine::Object* worldRoot);

    /// The preview's world id: "preview_", the file's stem, "_", its last-write time in 100 ns ticks since the
    /// year 1 (UTC).
    static std::string PreviewWorldId(const std::filesystem::path& file);

protected:
    void OnStart() override;

private:
    void ReadInitialWorld();
    engine::Task<> SubscribeToRoomState();
    bool EnsureWorldFetch();
    void RequestCurrentWorld();
    engine::Task<> RetryAfterDelay(std::string id);
    void OnLoadFinished(std::uint64_t generation, std::optional<WorldLoader::WorldManifest> manifest,
                        engine::Object* worldRoot);
    void SettleWithoutWorld();
    void ReleaseCurtain();
    void PlaceScreenQuad(const WorldLoader::WorldManifest& manifest, engine::Object& worldRoot,
                         const WorldLoader::WorldManifest::Interactable* screen);
    engine::Transform* FindRig() const;
    void TeleportRigToSpawn(const WorldLoader::WorldManifest& manifest,
                            const WorldLoader::WorldManifest::Interactable* spawn);
    void RaiseReconciled();

    engine::Ref<WorldLoader> _loader;
    engine::Ref<engine::Object> _currentWorldRoot;
    std::string _currentWorldId;
    std::string _retriedWorldId;
    bool _worldFetchWired = false;
    /// Every request and every arrival starts a new generation; a load of an older one is overtaken.
    std::uint64_t _generation = 0;
    /// The generation whose load is under way; none when no load is.
    std::optional<std::uint64_t> _loadingGeneration;
    bool _settledWithoutWorld = false;
};

} // namespace quamel
