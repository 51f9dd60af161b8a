#pragma once

#include "Core/Bytes.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "Scene/Component.h"
#include "Vrm/VrmVersion.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace engine {
class Object;
} // namespace engine

namespace quamel {

/// The one road by which an avatar becomes a scene object: from a URL (http, https or file), a file or bytes in
/// memory. A VRM 0.x file is migrated to 1.0 on a worker first; the import then takes at most about a millisecond of
/// each frame. Whatever goes wrong (no source, a missing or unreadable file, a failed download, a file that is not a
/// VRM, an import that fails) ends in the robot instead, with one warning. Every request hands exactly one avatar
/// root to its callback, on the `AfterPostFXLayer`, unless the loader is destroyed first; the loads are routines of
/// this component, so destroying its object ends them. Requests may overlap; each calls back in the order they
/// complete. The loader never destroys an avatar it handed over. Main thread only.
class AvatarLoader : public engine::Component {
public:
    using VrmVersion = engine::vrm::VrmVersion;
    /// Receives the avatar root, never null.
    using ReadyCallback = std::function<void(engine::Object& root)>;

    static constexpr int AfterPostFXLayer = 11;
    /// Asked for by name: the robot, without a download.
    static constexpr const char* RobotUrl = "robot";
    static constexpr double DownloadTimeoutSeconds = 30;
    /// A download stops as soon as it passes this: avatars come from strangers, and a bigger one is never a
    /// reasonable avatar.
    static constexpr std::int64_t MaxDownloadBytes = std::int64_t{100} * 1024 * 1024;
    /// The import's share of each frame.
    static constexpr double ImportBudgetSeconds = 0.001;

    /// The loaded avatar goes under it with its local place kept as imported; empty leaves it at the top.
    engine::Ref<engine::Object> Parent;

    /// "" or "robot" build the robot before returning.
    void LoadFromUrl(const std::string& url, ReadyCallback onReady);
    /// An empty path or no file there: a warning, and the robot before returning.
    void LoadFromPath(const std::string& filePath, ReadyCallback onReady);
    /// Empty bytes build the robot before returning.
    void LoadFromBytes(engine::Bytes bytes, ReadyCallback onReady);

    /// Hands over a VRM avatar root that has been imported: under `Parent`, with a pose adapter when it has none,
    /// its capabilities logged and on the avatar layer.
    void FinishVrmLoad(engine::Object& root, const ReadyCallback& onReady);

    /// The root and everything under it; nothing for none.
    static void SetLayerRecursively(engine::Object* root, int layer);

    /// The bytes as VRM 1.0: as they are, or migrated from 0.x on a worker. None, with the warning logged, for a
    /// file that is neither or cannot be migrated.
    static engine::Task<std::optional<engine::Bytes>> EnsureVrm10(engine::Bytes bytes);

private:
    /// A 0.x file as 1.0 bytes, migrated on a worker; throws what the migration throws, and for an empty result.
    static engine::Task<engine::Bytes> MigrateVrm0XToVrm10(engine::Bytes bytes);
    engine::Task<> Download(std::string url, ReadyCallback onReady);
    engine::Task<> ReadFile(std::string path, ReadyCallback onReady);
    engine::Task<> LoadBytes(engine::Bytes bytes, ReadyCallback onReady);
    /// The avatar's root, or none after a logged failure.
    engine::Task<engine::Ref<engine::Object>> LoadVrmAsync(engine::Bytes bytes);
    void SpawnRobot(const ReadyCallback& onReady);
    /// What the avatar can do, for the log: its animator, and its expression keys by kind.
    static void LogAvatarCapabilities(const engine::Object& root);
    /// Hands the root over on the avatar layer.
    void Deliver(engine::Object& root, const ReadyCallback& onReady);
};

} // namespace quamel
