#pragma once

#include "Device/DeviceBridge.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

/// A headset for tests: it answers as its script says and records everything it was asked, install sessions
/// and their bytes included. The installer's verdict comes only when the test delivers one, and reaches the
/// main thread on the next frame, as the platform's broadcast would.
class ScriptedDevice final : public DeviceBridge {
public:
    /// The step of an install session that fails when asked.
    enum class FailingStep { None, Create, Open, Write, Fsync, Commit };

    /// How the user answers a request for one permission.
    struct PermissionAnswer {
        /// Granted before anyone asks.
        bool AlreadyGranted = false;
        /// Seconds of the engine's real-time clock (which a manual clock moves as the test steps) from the first
        /// request until the user grants it, 0 for at once; none: the user refuses.
        std::optional<double> GrantAfter = 0.0;

        static PermissionAnswer Granted() { return {.AlreadyGranted = true, .GrantAfter = 0.0}; }
        static PermissionAnswer Denied() { return {.AlreadyGranted = false, .GrantAfter = std::nullopt}; }
        static PermissionAnswer GrantedAfter(double seconds)
        {
            return {.AlreadyGranted = false, .GrantAfter = seconds};
        }
    };

    struct Script {
        std::optional<std::string> DeviceId = "scripted-headset";
        /// A permission missing here is refused when asked for. The microphone is granted unless a test says
        /// otherwise.
        std::map<std::string, PermissionAnswer, std::less<>> Permissions = {
            {std::string(RecordAudioPermission), PermissionAnswer::Granted()}};
        /// None makes reading the installed version fail.
        std::optional<int> VersionCode = 1;
        bool MayInstallPackages = true;
        bool SettingsFail = false;
        bool BrowserFails = false;
        FailingStep FailAt = FailingStep::None;
    };

    /// One install session as the installer saw it.
    struct Session {
        int Id = 0;
        std::int64_t DeclaredBytes = 0;
        std::string EntryName;
        std::int64_t Offset = -1;
        std::int64_t Length = -1;
        std::string Bytes;
        std::vector<std::size_t> BlockSizes;
        bool Fsynced = false;
        bool Closed = false;
        bool Committed = false;
        bool Abandoned = false;
        InstallResultTarget Target;
    };

    /// Installs a new scripted headset in the running context and gives it to the test, which may change its
    /// script at any time. It lives until the context or another bridge replaces it.
    static ScriptedDevice& Play(Script script);
    static ScriptedDevice& Play();

    explicit ScriptedDevice(Script script);

    std::optional<std::string> SecureDeviceId() override;
    bool IsHeadset() const override { return true; }
    std::string PlatformName() const override { return std::string(AndroidPlatform); }
    bool HasPermission(std::string_view name) override;
    void RequestPermission(std::string_view name) override;
    /// How often the permission was asked for.
    int PermissionRequests(std::string_view name) const;
    int InstalledVersionCode() override;
    bool CanRequestPackageInstalls() override;
    void OpenInstallPermissionSettings() override;
    std::unique_ptr<PackageInstallSession> CreateInstallSession(std::int64_t packageBytes) override;

    /// Broadcasts a verdict, delivered on the main thread at the next frame. Any session id may be given, so that
    /// a test can play a stray broadcast too.
    void DeliverInstallResult(int sessionId, PackageInstallStatus status, std::string message, std::string action = "");

    Script Scripted;
    std::vector<std::string> OpenedUrls;
    int SettingsOpened = 0;
    std::vector<Session> Sessions;

protected:
    void OpenWebUrl(const std::string& url) override;

private:
    class RecordingSession;
    struct Asked {
        int Count = 0;
        double FirstAt = 0;
    };
    std::map<std::string, Asked, std::less<>> _asked;
    int _nextSessionId = 1001;
    /// Lets a delivery posted before this device was replaced find that it is gone.
    std::shared_ptr<int> _alive = std::make_shared<int>();
};

} // namespace engine
