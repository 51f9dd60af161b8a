#pragma once

#include "Core/Event.h"
#include "Core/Json.h"
#include "Core/Log.h"
#include "Core/Task.h"
#include "Device/PackageInstall.h"
#include "Scene/Component.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quamel {

/// Keeps the headset's installed application current. Once a process, on the headset only, it reads the
/// backend's version manifest, decides whether a newer package exists and whether the installed one is too old
/// to join rooms, downloads the newer package into "updates" under the data directory and checks its SHA-256.
/// `InstallDownloadedUpdate` then hands it to the system installer, or opens its URL in the browser when that is
/// not possible. The one live updater survives scene loads; a second destroys its own object.
///
/// A manifest without a checksum is never downloaded: an unverifiable package is not handed to the installer,
/// and Install opens the browser at its URL instead. Whenever a newer version was announced but no verified
/// package came of it, `OnUpdateFailed` says so, so that the user can be offered that way out. Its events are
/// raised on the main thread; a listener that throws is logged and the updater goes on.
class UpdateChecker : public engine::Component {
public:
    /// The version manifest.
    struct VersionInfo {
        int version_code = 0;
        std::string version_name;
        std::string apk_url;
        /// Hexadecimal in any case, blanks around it ignored; empty means the package cannot be checked.
        std::string sha256;
        std::string release_notes;
        /// The oldest version code allowed to join rooms; 0 for none.
        int min_required_code = 0;
        ENGINE_RECORD(VersionInfo, version_code, version_name, apk_url, sha256, release_notes, min_required_code)
    };

    /// A preference that holds the integer 1 switches the updater off.
    static constexpr std::string_view PrefDisableKey = "QUAMEL_DISABLE_AUTOUPDATE";
    static constexpr std::string_view UpdateSubdir = "updates";
    /// The installer broadcasts its verdict with this action to this receiver of the application's package.
    static constexpr std::string_view InstallResultAction = "com.quamel.app.INSTALL_RESULT";
    static constexpr std::string_view InstallResultReceiver = "com.quamel.app.InstallResultReceiver";

    /// The one live updater, none before it was created or where there is none.
    static UpdateChecker* Instance();

    /// When not empty, the manifest's URL instead of the backend's.
    std::string VersionManifestUrlOverride;
    /// Truncated to whole seconds, at least 2.
    float ManifestTimeoutSec = 8;
    bool DisableAutoUpdate = false;

    /// The last manifest that passed the checks.
    const std::optional<VersionInfo>& LatestVersion() const { return _latestVersion; }
    /// True once a newer version code was seen.
    bool UpdateAvailable() const { return _updateAvailable; }
    /// The installed package is too old to join rooms and a newer one exists. Decided once, when the manifest
    /// has been read; false before, and for a version that could not be read.
    bool ForceUpdateRequired() const { return _forceUpdateRequired; }
    /// The verified package, "" until it is ready.
    const std::string& DownloadedApkPath() const { return _downloadedApkPath; }
    /// A newer version was announced, but no verified package will come of it in this process: Install can only
    /// open the browser.
    bool PreparationFailed() const { return _preparationFailed; }

    /// A newer version was found; raised before its download starts.
    engine::Event<const VersionInfo&> OnUpdateAvailable;
    /// Bytes downloaded and the announced total, -1 when the server gave no usable length.
    engine::Event<std::int64_t, std::int64_t> OnUpdateProgress;
    /// The package is verified and in place.
    engine::Event<const VersionInfo&> OnUpdateReady;
    /// After `OnUpdateAvailable`, the package was not fetched (no checksum, no web URL), its download failed or it
    /// failed its check; `PreparationFailed` is then true.
    engine::Event<const VersionInfo&> OnUpdateFailed;
    /// An install was asked for, but the application may not install packages; the settings screen that grants
    /// it was opened.
    engine::Event<> OnInstallPermissionNeeded;

    /// Hands the downloaded package to the system installer, else opens the browser at the package's URL. True
    /// when an install session was committed, the permission screen was opened or the browser was started. May
    /// be asked any number of times; each builds a new session.
    bool InstallDownloadedUpdate();

    /// The forced-update rule: installed too old to join, and something newer to install.
    static bool IsUpdateForced(int installedCode, const VersionInfo& manifest);
    /// The manifest request's time-out for a component setting.
    static int ManifestTimeoutSeconds(float setting);
    /// The manifest's checksum, in any case and with blanks around it, names the computed one.
    static bool ChecksumMatches(std::string_view expected, std::string_view computedHex);

protected:
    void OnCreated() override;
    void OnStart() override;

private:
    engine::Task<> CheckAndDownload();
    std::optional<VersionInfo> ReadManifest(const std::string& body) const;
    engine::Task<bool> PreparePackage(VersionInfo manifest);
    engine::Task<bool> Download(VersionInfo manifest);
    bool VerifyAndPlace(const VersionInfo& manifest, const std::filesystem::path& target);
    static void SweepStaleFiles(const std::filesystem::path& folder, const std::filesystem::path& target,
                                const std::filesystem::path& part);
    static int ReadInstalledVersionCode();
    static std::string DownloadBase();

    bool TryInAppInstall();
    bool WritePackageInto(engine::PackageInstallSession& session, const std::filesystem::path& package,
                          std::int64_t length);
    void OpenInstallPermissionSettings();
    bool OpenBrowserFallback();
    void OnInstallResult(const engine::PackageInstallResult& result);

    template <class... Args, class... Given>
    void RaiseGuarded(engine::Event<Args...>& event, std::string_view what, Given&&... args);

    std::optional<VersionInfo> _latestVersion;
    bool _updateAvailable = false;
    bool _forceUpdateRequired = false;
    std::string _downloadedApkPath;
    bool _preparationFailed = false;
    std::vector<int> _committedSessions;
};

template <class... Args, class... Given>
void UpdateChecker::RaiseGuarded(engine::Event<Args...>& event, std::string_view what, Given&&... args)
{
    try {
        event.Raise(std::forward<Given>(args)...);
    } catch (...) {
        engine::Log::Warning("[UpdateChecker] {} threw: {}", what, engine::DescribeException(std::current_exception()));
    }
}

} // namespace quamel
