/*
 * Hands a downloaded APK to Android's package installer, or opens a download URL in the browser
 * when that cannot be started. Control runs from the file check through the permission check and
 * session creation to the copy and commit, and a false from the inner steps triggers the browser.
 * A true result means that a next step was started, not that the update is installed. The
 * installer's verdict comes separately through OnInstallResult, which matches it against the
 * session ids recorded at commit.
 */
#include "Bootstrap/UpdateChecker.h"

#include "Core/Log.h"
#include "Device/DeviceBridge.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>

namespace quamel {

namespace {

constexpr std::size_t CopyBlockBytes = 65536;
constexpr const char* SessionEntryName = "quamel.apk";

} // namespace

bool UpdateChecker::InstallDownloadedUpdate()
{
    // With an error code passed in, is_regular_file reports a failed lookup as false instead of
    // throwing, so an unreadable path also ends in the browser fallback.
    std::error_code error;
    if (_downloadedApkPath.empty() || !std::filesystem::is_regular_file(_downloadedApkPath, error)) {
        engine::Log::Warning("[UpdateChecker] downloaded APK missing; falling back to browser");
        return OpenBrowserFallback();
    }
    if (TryInAppInstall())
        return true;
    engine::Log::Warning("[UpdateChecker] in-app install failed; falling back to browser");
    return OpenBrowserFallback();
}

// Returns true when the permission is missing as well, because the settings screen has been
// requested and opening the browser on top would compete with it. Whatever is thrown here becomes
// false, which the caller answers with the browser.
bool UpdateChecker::TryInAppInstall()
{
    engine::DeviceBridge& device = engine::DeviceBridge::Current();
    try {
        if (!device.CanRequestPackageInstalls()) {
            engine::Log::Warning("[UpdateChecker] canRequestPackageInstalls=false; opening settings");
            OpenInstallPermissionSettings();
            RaiseGuarded(OnInstallPermissionNeeded, "permission-subscriber");
            return true;
        }
        const std::filesystem::path package = _downloadedApkPath;
        // Throws if the file has vanished since the caller's check, and the catch below turns that
        // into the fallback. The same length sizes the session and later decides whether the copy
        // is complete.
        const auto length = static_cast<std::int64_t>(std::filesystem::file_size(package));
        const std::unique_ptr<engine::PackageInstallSession> session = device.CreateInstallSession(length);
        engine::Log::Info("[UpdateChecker] PackageInstaller session={} apk_bytes={}", session->Id(), length);
        return WritePackageInto(*session, package, length);
    } catch (...) {
        engine::Log::Error("[UpdateChecker] TryInAppInstall threw: {}",
                           engine::DescribeException(std::current_exception()));
        return false;
    }
}

bool UpdateChecker::WritePackageInto(engine::PackageInstallSession& session, const std::filesystem::path& package,
                                     std::int64_t length)
{
    try {
        std::ifstream file(package, std::ios::binary);
        if (!file)
            throw engine::DeviceError("the package file could not be opened");
        session.OpenWrite(SessionEntryName, 0, length);
        std::array<std::uint8_t, CopyBlockBytes> block{};
        std::int64_t copied = 0;
        // A file of 150000 bytes arrives as blocks of 65536, 65536 and 18928; the short last read
        // sets the stream's end state and stops the loop. A file of exactly 131072 bytes needs a
        // third read, which yields 0 and breaks.
        while (file) {
            file.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size()));
            const auto count = static_cast<std::size_t>(file.gcount());
            if (count == 0)
                break;
            session.Write(std::span<const std::uint8_t>(block.data(), count));
            copied += static_cast<std::int64_t>(count);
        }
        // A package that shrank or could not be read to its end must not reach the installer half-written.
        if (file.bad() || copied != length)
            throw engine::DeviceError("the package file could not be read to its end");
        // The order matters: the data is flushed while the entry is still open, and Android
        // refuses to commit a session whose write stream has not been closed.
        session.Fsync();
        session.CloseWrite();
        session.Commit({std::string(InstallResultAction), std::string(InstallResultReceiver), 0});
        // Recorded only after Commit has returned without throwing. OnInstallResult drops results
        // for ids that are not in this list.
        _committedSessions.push_back(session.Id());
        engine::Log::Info("[UpdateChecker] session committed — Android install dialog should appear");
        return true;
    } catch (const std::exception& error) {
        engine::Log::Error("[UpdateChecker] session write/commit failed: {}", error.what());
        try {
            // Abandon may throw too; its own handler keeps that from hiding the false that sends
            // the caller to the browser.
            session.Abandon();
        } catch (const std::exception& abandonError) {
            engine::Log::Warning("[UpdateChecker] abandoning the session failed: {}", abandonError.what());
        }
        return false;
    }
}

// A failure is logged and swallowed, so TryInAppInstall still notifies its permission subscriber.
void UpdateChecker::OpenInstallPermissionSettings()
{
    try {
        engine::DeviceBridge::Current().OpenInstallPermissionSettings();
    } catch (...) {
        engine::Log::Error("[UpdateChecker] opening settings failed: {}",
                           engine::DescribeException(std::current_exception()));
    }
}

bool UpdateChecker::OpenBrowserFallback()
{
    // The URL from the version data wins; without version data, or with an empty URL in it, the
    // fixed path under DownloadBase() is used.
    const std::string url = _latestVersion && !_latestVersion->apk_url.empty()
                                ? _latestVersion->apk_url
                                : DownloadBase() + "/download/quamel.apk";
    try {
        engine::DeviceBridge::Current().OpenUrl(url);
    } catch (...) {
        engine::Log::Error("[UpdateChecker] browser launch failed: {}",
                           engine::DescribeException(std::current_exception()));
        return false;
    }
    engine::Log::Info("[UpdateChecker] launched browser to {}", url);
    return true;
}

// Only logs the verdict. The session id stays in the list, so a pending result followed by a final
// one for the same session passes the check both times.
void UpdateChecker::OnInstallResult(const engine::PackageInstallResult& result)
{
    // Only the installer's verdict on a session of ours counts; anything else on the bridge is not about us.
    const bool ours = result.Action == InstallResultAction
                      && std::find(_committedSessions.begin(), _committedSessions.end(), result.SessionId)
                             != _committedSessions.end();
    if (!ours) {
        engine::Log::Warning("[UpdateChecker] ignoring an install result for session {} that was not ours",
                             result.SessionId);
        return;
    }
    const std::string status = engine::PackageInstallStatusName(result.Status);
    // The status arrives as a raw value, so one that is neither success nor pending ends in the
    // default branch and is logged as a warning with the installer's message.
    switch (static_cast<engine::PackageInstallStatus>(result.Status)) {
    case engine::PackageInstallStatus::Success:
        engine::Log::Info("[UpdateChecker] install result session={} {}", result.SessionId, status);
        return;
    case engine::PackageInstallStatus::PendingUserAction:
        engine::Log::Info("[UpdateChecker] install result session={} {}: waiting for the user to confirm",
                          result.SessionId, status);
        return;
    default:
        engine::Log::Warning("[UpdateChecker] install result session={} {}: {}", result.SessionId, status,
                             result.Message.empty() ? "no message" : result.Message);
        return;
    }
}

} // namespace quamel
