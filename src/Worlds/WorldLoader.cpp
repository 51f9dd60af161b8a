/*
 * Loads a world from a URL or a local archive and calls back with the manifest and a new root
 * object, or with both absent. Each entry point starts a guarded task. The local routine fills the
 * cache folder and then joins the URL routine, which finds the folder complete and skips the
 * download; both finish in CommonTail, which reads the manifest, imports the scene and then adds
 * anchors, scale, elements and lighting. All answers go through one shared ReadyOnce state, which
 * lets GuardLoad turn an escaped exception into a failed load without a second callback.
 */
#include "Worlds/WorldLoader.h"

#include "Core/Files.h"
#include "Core/FrameBudget.h"
#include "Core/Log.h"
#include "Core/Workers.h"
#include "Net/Http.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Worlds/Lighting/WorldLightingApplier.h"
#include "Worlds/WorldElementBinder.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace quamel {

namespace fs = std::filesystem;

namespace {

using Manifest = WorldLoader::WorldManifest;
using Stopwatch = std::chrono::steady_clock;

/// What the local routine hands the URL routine once the cache folder is filled; it is never fetched.
constexpr const char* CachedPlaceholderUrl = "file:///cached";
constexpr double DownloadTimeoutSeconds = 120;
// The time budget given to the scene import for one slice of work: one millisecond.
constexpr double ImportSliceSeconds = 0.001;
constexpr float ScaleTolerance = 0.0001F;

// Uses a steady clock, so a change of the system time cannot distort a timing. Fractions are cut
// off: 1.9 ms reads as 1.
long long MillisecondsSince(Stopwatch::time_point since)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Stopwatch::now() - since).count();
}

/// The whole milliseconds since the lap began; the next lap begins now.
long long Lap(Stopwatch::time_point& since)
{
    const long long elapsed = MillisecondsSince(since);
    since = Stopwatch::now();
    return elapsed;
}

/// A load's callback, called at most once however many ways out the load has.
class ReadyOnce {
public:
    // Copies share one state, so a call through any of them silences all the others.
    explicit ReadyOnce(WorldLoader::WorldReady inner)
        : _state(std::make_shared<State>(State{std::move(inner), false}))
    {
    }
    void operator()(std::optional<Manifest> manifest, engine::Object* root) const
    {
        // The flag is raised before the callback runs. A callback that throws therefore still
        // counts as called, which GuardLoad relies on, and one that calls back into this object
        // does nothing.
        if (std::exchange(_state->Fired, true))
            return;
        // An empty callback is allowed; the load still runs and its result is dropped.
        if (_state->Inner)
            _state->Inner(std::move(manifest), root);
    }
    void Fail() const { (*this)(std::nullopt, nullptr); }
    bool Fired() const { return _state->Fired; }
    WorldLoader::WorldReady Callback() const
    {
        // Captures a copy rather than `this`, so the returned function may outlive the object it
        // came from.
        return
            [once = *this](std::optional<Manifest> manifest, engine::Object* root) { once(std::move(manifest), root); };
    }

private:
    struct State {
        WorldLoader::WorldReady Inner;
        bool Fired;
    };
    std::shared_ptr<State> _state;
};

// Both parameters are taken by value because the coroutine can outlive the function that started
// it. A load that ends without throwing gets no callback from here, so each way out of the
// routines has to call back itself.
engine::Task<> GuardLoad(engine::Task<> load, ReadyOnce ready)
{
    std::exception_ptr escaped;
    try {
        co_await load;
    } catch (...) {
        escaped = std::current_exception();
    }
    if (!escaped)
        co_return;
    // Thrown by the caller's own callback: that is the caller's fault to see, not a failed load.
    if (ready.Fired())
        std::rethrow_exception(escaped);
    // Rethrown only to reach its message; the failure goes to the log and the caller gets the
    // absent result.
    try {
        std::rethrow_exception(escaped);
    } catch (const std::exception& error) {
        engine::Log::Warning("[QUAMEL] world load failed: {}", error.what());
    } catch (...) {
        engine::Log::Warning("[QUAMEL] world load failed: an unknown error");
    }
    ready.Fail();
}

/// The manifest as a file gives it: every field optional, the element list empty when absent.
Manifest ReadManifest(const fs::path& path, std::string& text)
{
    // Throws for an unreadable file and for text that yields no record; CommonTail turns either
    // into a logged failure. The raw text is handed out as well, because the anchors and the
    // element binder parse it themselves.
    auto read = engine::Files::ReadText(path);
    if (!read)
        throw std::runtime_error("manifest.json cannot be read");
    auto manifest = engine::json::Read<Manifest>(*read);
    if (!manifest)
        throw std::runtime_error("manifest.json is empty");
    if (!manifest->interactables)
        manifest->interactables.emplace();
    // Must stay after the parse, which reads the string that is moved away here. On a throw `text`
    // is left as it was.
    text = std::move(*read);
    return std::move(*manifest);
}

/// The elements alone, as the anchors need them.
struct AnchorManifest {
    std::vector<Manifest::Interactable> interactables;
    ENGINE_RECORD(AnchorManifest, interactables)
};

// Returns the failure as text, empty on success, so that it can travel back from the worker as a
// plain value. An archive left by an earlier attempt is overwritten.
std::string CopyIntoCache(const fs::path& source, const fs::path& archive)
{
    std::error_code error;
    fs::copy_file(source, archive, fs::copy_options::overwrite_existing, error);
    return error ? "cannot copy the archive into the cache: " + error.message() : std::string();
}

// Zero, which is what an absent field reads as, counts as 1, and so do negative, infinite and NaN
// values.
float WorldScaleOf(const Manifest& manifest)
{
    return manifest.world_scale > 0 && std::isfinite(manifest.world_scale) ? manifest.world_scale : 1.0F;
}

} // namespace

void WorldLoader::LoadFromUrl(const std::string& url, const std::optional<std::string>& contentHash, WorldReady onReady)
{
    const ReadyOnce ready(std::move(onReady));
    // Having no URL is an ordinary case and is logged as information. The callback runs before
    // this function returns, so the caller must be ready for it by then.
    if (url.empty()) {
        engine::Log::Info("[QUAMEL] no world URL; using bare empty room.");
        ready.Fail();
        return;
    }
    // A task rather than a routine: a load that stopped when its object was merely hidden would never call back.
    StartTask(GuardLoad(UrlRoutine(url, contentHash, ready.Callback()), ready));
}

void WorldLoader::LoadFromLocalPath(const std::string& localPath, const std::optional<std::string>& contentHash,
                                    WorldReady onReady)
{
    const ReadyOnce ready(std::move(onReady));
    std::error_code error;
    // The error code keeps a path that cannot be examined from throwing; it is treated as missing.
    // This failure, too, calls back before the function returns.
    if (localPath.empty() || !fs::is_regular_file(localPath, error)) {
        engine::Log::Warning("[QUAMEL] world local path missing: {}", localPath);
        ready.Fail();
        return;
    }
    StartTask(GuardLoad(LocalRoutine(localPath, contentHash, ready.Callback()), ready));
}

engine::Task<> WorldLoader::UrlRoutine(std::string url, std::optional<std::string> contentHash, WorldReady onReady)
{
    // PathsFor has already logged why it refused, so only the callback is left to do.
    const auto paths = PathsFor(contentHash);
    if (!paths) {
        onReady(std::nullopt, nullptr);
        co_return;
    }
    // The folder is chosen by the hash alone, so a complete one is used without looking at the
    // URL.
    if (!paths->Complete()) {
        // For a local load, an incomplete folder at this point means that the extraction succeeded
        // but the archive lacked one of the two files. There is no real address to fetch from, so
        // the load ends here.
        if (url == CachedPlaceholderUrl) {
            engine::Log::Warning("[QUAMEL] world download failed: the archive has no scene.glb or no manifest.json");
            onReady(std::nullopt, nullptr);
            co_return;
        }
        engine::HttpRequest request;
        request.Url = url;
        request.TimeoutSeconds = DownloadTimeoutSeconds;
        // The body goes straight to the file that ExtractIntoCache reads.
        request.ToFile = paths->Archive;
        const engine::HttpResponse response = co_await engine::Http::Fetch(std::move(request));
        if (!response.Succeeded()) {
            engine::Log::Warning("[QUAMEL] world download failed: {}", response.Error);
            onReady(std::nullopt, nullptr);
            co_return;
        }
        try {
            ExtractIntoCache(*paths);
        } catch (const std::exception& error) {
            engine::Log::Warning("[QUAMEL] world unzip failed: {}", error.what());
            onReady(std::nullopt, nullptr);
            co_return;
        }
    }
    co_await CommonTail(*paths, std::move(onReady));
}

engine::Task<> WorldLoader::LocalRoutine(std::string localPath, std::optional<std::string> contentHash,
                                         WorldReady onReady)
{
    const auto paths = PathsFor(contentHash);
    if (!paths) {
        onReady(std::nullopt, nullptr);
        co_return;
    }
    const std::string key = contentHash.value_or(DefaultCacheKey);
    if (paths->Complete()) {
        engine::Log::Info("[WorldLoader] cache hit for hash={}; skipping copy + extract.", key);
    } else {
        engine::Log::Info("[WorldLoader] cache miss for hash={}; copying + extracting on background thread.", key);
        // The worker gets its own copies of the paths. Exceptions are turned into text over there,
        // and an empty string means success.
        const std::string failure =
            co_await engine::Workers::Run([source = fs::path(localPath), paths = *paths]() -> std::string {
                try {
                    if (std::string copyFailure = CopyIntoCache(source, paths.Archive); !copyFailure.empty())
                        return copyFailure;
                    ExtractIntoCache(paths);
                    return {};
                } catch (const std::exception& error) {
                    return error.what();
                }
            });
        if (!failure.empty()) {
            engine::Log::Warning("[QUAMEL] world local copy/extract failed: {}", failure);
            onReady(std::nullopt, nullptr);
            co_return;
        }
    }
    // Reached on a cache hit as well as after an extraction, but not after a failure, so a staged
    // archive survives until its contents are in the cache.
    TryDeleteDcStagingCopy(localPath);
    // Passes the same hash on so that the URL routine arrives at the folder just filled.
    co_await UrlRoutine(CachedPlaceholderUrl, std::move(contentHash), std::move(onReady));
}

engine::Task<> WorldLoader::CommonTail(CachePaths paths, WorldReady onReady)
{
    // The stamp comes before the sweep, which ranks folders by it; this folder then counts as the
    // most recent one.
    StampLastUse(paths);
    EvictStaleWorldCaches(paths.Folder.parent_path(), paths.Folder);

    // Started after the sweep, so the logged total leaves out download, extraction and eviction.
    const Stopwatch::time_point total = Stopwatch::now();
    Stopwatch::time_point phase = total;
    std::string manifestText;
    Manifest manifest;
    try {
        manifest = ReadManifest(paths.Manifest, manifestText);
    } catch (const std::exception& error) {
        engine::Log::Warning("[QUAMEL] manifest parse failed: {}", error.what());
        onReady(std::nullopt, nullptr);
        co_return;
    }
    engine::Log::Info("[WorldLoader:timing] manifest parse: {}ms", Lap(phase));

    // A freshly downloaded archive gets here without another completeness check, so this is where
    // one without a scene is caught; a missing manifest already failed above.
    std::error_code missing;
    if (!fs::is_regular_file(paths.Scene, missing)) {
        engine::Log::Warning("[QUAMEL] world has no scene.glb");
        onReady(std::nullopt, nullptr);
        co_return;
    }

    engine::FrameBudget budget(ImportSliceSeconds);
    engine::Object* imported = nullptr;
    // Kept outside the catch block so that the import's time is logged for failed loads too.
    std::string importFailure;
    try {
        imported = co_await LoadGlbAsync(paths.Scene, budget, _lastImportTimings);
    } catch (const std::exception& error) {
        importFailure = error.what();
    }
    engine::Log::Info("[WorldLoader:timing] GLB load + collider bake: {}ms", Lap(phase));
    if (!importFailure.empty()) {
        engine::Log::Warning("[QUAMEL] GLB load failed at {}: {}", paths.Scene.string(), importFailure);
        onReady(std::nullopt, nullptr);
        co_return;
    }
    if (!imported) {
        engine::Log::Warning("[QUAMEL] GLB load returned null at {}", paths.Scene.string());
        onReady(std::nullopt, nullptr);
        co_return;
    }

    // Created only once the import has succeeded, so a failed load leaves no empty root in the
    // scene.
    engine::Object& worldRoot = Object().World().Create("WorldRoot");
    imported->Transform.SetParent(&worldRoot.Transform, true);
    // The anchors must exist before Bind runs, so that an element without a node in the scene
    // still has an object to bind to.
    SpawnManifestMarkers(manifestText, &worldRoot);

    const float scale = WorldScaleOf(manifest);
    // A scale of 1.00005 counts as 1 and is skipped. A scale of 1.5 acts on everything under the
    // root, so an anchor at x = 2 ends up 3 units away from it.
    if (std::abs(scale - 1) > ScaleTolerance) {
        worldRoot.Transform.SetLocalScale(glm::vec3(scale));
        engine::Log::Info("[WorldLoader] world_scale={:.3f} applied to WorldRoot", scale);
    }
    engine::Log::Info("[WorldLoader:timing] world scale apply: {}ms", Lap(phase));

    const int bound = WorldElementBinder::Bind(manifestText, &worldRoot);
    engine::Log::Info("[QUAMEL] WorldElementBinder bound {} runtime element(s).", bound);
    engine::Log::Info("[WorldLoader:timing] WorldElementBinder.Bind: {}ms", Lap(phase));

    WorldLightingApplier::Apply(manifest.lighting, &worldRoot);
    engine::Log::Info("[WorldLoader:timing] WorldLightingApplier.Apply: {}ms", Lap(phase));
    engine::Log::Info("[WorldLoader:timing] TOTAL post-cache-hit: {}ms", MillisecondsSince(total));

    // Comes last because the manifest is moved away here, after the lighting has been read from
    // it, and so that the caller receives a finished world.
    onReady(std::move(manifest), &worldRoot);
}

// Parses the text on its own, so it needs no load in progress. Text that does not parse adds no
// anchors and does not stop the caller.
void WorldLoader::SpawnManifestMarkers(const std::string& manifestJson, engine::Object* parent)
{
    if (manifestJson.empty() || !parent)
        return;
    std::optional<AnchorManifest> parsed;
    try {
        parsed = engine::json::Read<AnchorManifest>(manifestJson);
    } catch (const std::exception& error) {
        engine::Log::Warning("[QUAMEL] manifest parse failed in SpawnManifestMarkers: {}", error.what());
        return;
    }
    if (!parsed)
        return;
    for (const Manifest::Interactable& entry : parsed->interactables) {
        if (entry.type.empty() || entry.id.empty())
            continue;
        // Type "mirror" with id "m1" gives "[QUAMEL_mirror]_m1".
        engine::Object& anchor = parent->World().Create("[QUAMEL_" + entry.type + "]_" + entry.id, &parent->Transform);
        // A position of (1, 0, 2) becomes (1, 0, -2). An element without one keeps the position
        // its anchor was created with.
        if (entry.pos)
            anchor.Transform.SetLocalPosition(ToScenePosition(entry.pos->x, entry.pos->y, entry.pos->z));
        // A yaw of 30 becomes 150. An absent yaw reads as 0 and still turns the anchor to 180.
        anchor.Transform.SetLocalRotation(engine::Rotation::Yaw(ToSceneYaw(entry.rot_y)));
    }
}

} // namespace quamel
