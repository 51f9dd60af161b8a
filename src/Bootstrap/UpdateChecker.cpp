#include "Bootstrap/UpdateChecker.h"

#include "Bootstrap/AppEntry.h"
#include "Core/Context.h"
#include "Core/Files.h"
#include "Core/Hash.h"
#include "Core/Log.h"
#include "Core/Prefs.h"
#include "Core/Text.h"
#include "Device/DeviceBridge.h"
#include "Net/Http.h"
#include "Scene/Object.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <system_error>

namespace quamel {

namespace {

struct UpdaterState {
    engine::Ref<UpdateChecker> Instance;
};

constexpr int MinManifestTimeoutSeconds = 2;
/// Far beyond any sensible setting, and well inside an int.
constexpr double MaxManifestTimeoutSeconds = 24 * 60 * 60;
constexpr std::int64_t ProgressStepBytes = 65536;
constexpr std::int64_t BytesPerMegabyte = std::int64_t{1024} * 1024;
constexpr std::int64_t UnknownTotal = -1;

std::string_view TrimBlanks(std::string_view text)
{
    const auto isBlank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::filesystem::path UpdatesFolder()
{
    return engine::Context::Current().Config().DataDirectory / UpdateChecker::UpdateSubdir;
}

std::filesystem::path PackageFor(int versionCode)
{
    return UpdatesFolder() / ("quamel-" + std::to_string(versionCode) + ".apk");
}

std::filesystem::path PartFileOf(const std::filesystem::path& target)
{
    std::filesystem::path part = target;
    part += ".part";
    return part;
}

void RemoveIfPresent(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

} // namespace

UpdateChecker* UpdateChecker::Instance()
{
    return engine::Context::Current().Slot<UpdaterState>().Instance.Get();
}

bool UpdateChecker::IsUpdateForced(int installedCode, const VersionInfo& manifest)
{
    return installedCode >= 1 && installedCode < manifest.min_required_code && installedCode < manifest.version_code;
}

int UpdateChecker::ManifestTimeoutSeconds(float setting)
{
    if (!std::isfinite(setting))
        return MinManifestTimeoutSeconds;
    const double whole = std::trunc(static_cast<double>(setting));
    if (whole < MinManifestTimeoutSeconds)
        return MinManifestTimeoutSeconds;
    return static_cast<int>(std::min(whole, MaxManifestTimeoutSeconds));
}

bool UpdateChecker::ChecksumMatches(std::string_view expected, std::string_view computedHex)
{
    const std::string_view trimmed = TrimBlanks(expected);
    return std::equal(trimmed.begin(), trimmed.end(), computedHex.begin(), computedHex.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}

void UpdateChecker::OnCreated()
{
    auto& state = engine::Context::Current().Slot<UpdaterState>();
    if (state.Instance && state.Instance.Get() != this) {
        engine::Destroy(&Object());
        return;
    }
    state.Instance = this;
    Object().KeepAcrossScenes();
    if (engine::Prefs::GetInt(PrefDisableKey, 0) == 1)
        DisableAutoUpdate = true;
    engine::DeviceBridge::Current().OnPackageInstallResult.Subscribe(
        this, [this](const engine::PackageInstallResult& result) { OnInstallResult(result); });
}

void UpdateChecker::OnStart()
{
    if (Instance() != this)
        return;
    if (DisableAutoUpdate) {
        engine::Log::Info("[UpdateChecker] auto-update disabled (preference {} or the component's setting)",
                          PrefDisableKey);
        return;
    }
    const std::string platform = engine::DeviceBridge::Current().PlatformName();
    if (platform != engine::DeviceBridge::AndroidPlatform) {
        engine::Log::Info("[UpdateChecker] skipping (platform={})", platform);
        return;
    }
    StartRoutine(CheckAndDownload());
}

std::string UpdateChecker::DownloadBase()
{
    std::string base;
    if (const AppEntry* boot = AppEntry::Instance())
        base = boot->ApiBaseUrl();
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base.empty() ? AppEntry::BuiltInDefaultApiBase() : base;
}

int UpdateChecker::ReadInstalledVersionCode()
{
    try {
        return engine::DeviceBridge::Current().InstalledVersionCode();
    } catch (const std::exception& error) {
        engine::Log::Warning("[UpdateChecker] could not read versionCode: {}", error.what());
        return 0;
    }
}

std::optional<UpdateChecker::VersionInfo> UpdateChecker::ReadManifest(const std::string& body) const
{
    std::optional<VersionInfo> manifest;
    try {
        manifest = engine::json::Read<VersionInfo>(body);
    } catch (const std::exception& error) {
        engine::Log::Warning("[UpdateChecker] manifest parse failed: {}", error.what());
        return std::nullopt;
    }
    if (!manifest || manifest->version_code < 1 || manifest->apk_url.empty()) {
        engine::Log::Warning("[UpdateChecker] manifest missing required fields");
        return std::nullopt;
    }
    return manifest;
}

engine::Task<> UpdateChecker::CheckAndDownload()
{
    const std::string url = VersionManifestUrlOverride.empty() ? DownloadBase() + "/download/quamel-version.json"
                                                               : VersionManifestUrlOverride;
    engine::Log::Info("[UpdateChecker] fetching {}", url);
    engine::HttpRequest request;
    request.Url = url;
    request.TimeoutSeconds = ManifestTimeoutSeconds(ManifestTimeoutSec);
    const engine::HttpResponse response = co_await engine::Http::Fetch(std::move(request));
    if (!response.Succeeded()) {
        engine::Log::Warning("[UpdateChecker] manifest fetch failed: {}", response.Error);
        co_return;
    }
    std::optional<VersionInfo> manifest = ReadManifest(response.Body);
    if (!manifest)
        co_return;

    _latestVersion = manifest;
    const int current = ReadInstalledVersionCode();
    _forceUpdateRequired = IsUpdateForced(current, *manifest);
    engine::Log::Info("[UpdateChecker] current={} server={} min_required={} forced={} name={}", current,
                      manifest->version_code, manifest->min_required_code, engine::TrueFalse(_forceUpdateRequired),
                      manifest->version_name);
    if (current >= manifest->version_code) {
        engine::Log::Info("[UpdateChecker] already on latest");
        co_return;
    }
    _updateAvailable = true;
    RaiseGuarded(OnUpdateAvailable, "available-subscriber", *manifest);
    bool ready = false;
    try {
        ready = co_await PreparePackage(*manifest);
    } catch (const std::exception& error) {
        engine::Log::Warning("[UpdateChecker] preparing the package failed: {}", error.what());
    }
    if (ready)
        co_return;
    _preparationFailed = true;
    RaiseGuarded(OnUpdateFailed, "failed-subscriber", *manifest);
}

engine::Task<bool> UpdateChecker::PreparePackage(VersionInfo manifest)
{
    // A package that cannot be checked is never installed, so it is not fetched either; Install sends the user
    // to the browser instead.
    if (TrimBlanks(manifest.sha256).empty()) {
        engine::Log::Warning("[UpdateChecker] manifest had no sha256; not downloading a package that cannot be "
                             "verified (Install opens the browser instead)");
        co_return false;
    }
    if (!engine::DeviceBridge::IsWebUrl(manifest.apk_url)) {
        engine::Log::Warning("[UpdateChecker] apk_url is not an http or https URL; not downloading it");
        co_return false;
    }
    co_return co_await Download(std::move(manifest));
}

void UpdateChecker::SweepStaleFiles(const std::filesystem::path& folder, const std::filesystem::path& target,
                                    const std::filesystem::path& part)
{
    int removed = 0;
    std::uintmax_t freedBytes = 0;
    try {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::filesystem::path& path = entry.path();
            if (path == target || path == part)
                continue;
            std::error_code error;
            const std::uintmax_t size = entry.is_regular_file(error) ? entry.file_size(error) : 0;
            const std::uintmax_t deleted = std::filesystem::remove_all(path, error);
            if (error) {
                engine::Log::Warning("[UpdateChecker] cache sweep could not delete {}: {}", path.string(),
                                     error.message());
                continue;
            }
            if (deleted == 0)
                continue; // gone by itself meanwhile
            ++removed;
            freedBytes += size;
        }
    } catch (const std::exception& error) {
        engine::Log::Warning("[UpdateChecker] cache sweep failed: {}", error.what());
    }
    if (removed > 0)
        engine::Log::Info("[UpdateChecker] cache sweep: removed {} stale APK(s), freed {} MB", removed,
                          freedBytes / BytesPerMegabyte);
}

engine::Task<bool> UpdateChecker::Download(VersionInfo manifest)
{
    const std::filesystem::path folder = UpdatesFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        engine::Log::Warning("[UpdateChecker] cannot prepare {}: {}", folder.string(), error.message());
        co_return false;
    }
    const std::filesystem::path target = PackageFor(manifest.version_code);
    const std::filesystem::path part = PartFileOf(target);
    SweepStaleFiles(folder, target, part);

    // Neither a leftover part file nor an older copy of the target survives: should this download fail, no
    // package is left that was not checked in this run.
    RemoveIfPresent(part);
    RemoveIfPresent(target);
    engine::Log::Info("[UpdateChecker] downloading {} -> {}", manifest.apk_url, part.string());

    engine::HttpRequest request;
    request.Url = manifest.apk_url;
    request.TimeoutSeconds = 0;
    request.ToFile = target; // streamed into the part file, which replaces the target only once complete
    const auto operation = engine::Http::Send(std::move(request));

    std::int64_t lastReported = -1;
    while (!operation->Done()) {
        const std::int64_t downloaded = operation->BytesReceived();
        const std::int64_t announced = operation->AnnouncedBytes();
        const std::int64_t total = announced >= 0 ? announced : UnknownTotal;
        if (downloaded - lastReported >= ProgressStepBytes || (total >= 1 && downloaded >= total)) {
            RaiseGuarded(OnUpdateProgress, "progress-subscriber", downloaded, total);
            lastReported = downloaded;
        }
        co_await engine::Wait::NextFrame();
    }

    const engine::HttpResponse& response = operation->Response();
    if (!response.Succeeded()) {
        engine::Log::Warning("[UpdateChecker] APK download failed: {}", response.Error);
        RemoveIfPresent(part);
        RemoveIfPresent(target);
        co_return false;
    }
    if (!VerifyAndPlace(manifest, target))
        co_return false;
    RaiseGuarded(OnUpdateReady, "subscriber", manifest);
    co_return true;
}

bool UpdateChecker::VerifyAndPlace(const VersionInfo& manifest, const std::filesystem::path& target)
{
    const std::optional<std::string> bytes = engine::Files::ReadBytes(target);
    if (!bytes) {
        engine::Log::Warning("[UpdateChecker] downloaded package {} cannot be read; discarding", target.string());
        RemoveIfPresent(target);
        return false;
    }
    const std::string computed = engine::Sha256Hex(*bytes);
    if (!ChecksumMatches(manifest.sha256, computed)) {
        engine::Log::Warning("[UpdateChecker] SHA256 mismatch: expected={} got={}; discarding", manifest.sha256,
                             computed);
        RemoveIfPresent(target);
        return false;
    }
    engine::Log::Info("[UpdateChecker] SHA256 verified");
    _downloadedApkPath = target.string();
    engine::Log::Info("[UpdateChecker] update ready at {} ({} bytes)", _downloadedApkPath, bytes->size());
    return true;
}

} // namespace quamel
