#pragma once

#include "Core/Event.h"
#include "Device/PackageInstall.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

/// A call that the platform refused or does not offer; the message says which, and never holds a URL.
struct DeviceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// The headset's operating system as the client reaches it: its device id, the permissions the user grants,
/// the application's own package and the package installer, the settings screen that lets the application install
/// packages, and the system browser. This base is what the desktop offers: no device id, no installed package, no
/// installer and no browser. Tests install a scripted one that plays a headset. Main thread only.
class DeviceBridge {
public:
    /// The platform name under which the headset's operating system reports itself.
    static constexpr std::string_view AndroidPlatform = "Android";

    virtual ~DeviceBridge() = default;

    /// The system's secure device id, none where the platform has no such thing. May throw on a failing bridge.
    virtual std::optional<std::string> SecureDeviceId() = 0;
    /// True on a headset.
    virtual bool IsHeadset() const = 0;
    /// `AndroidPlatform` on the headset, the kernel's name ("Linux") on the desktop.
    virtual std::string PlatformName() const;

    /// The version code of the application's installed package. Throws `DeviceError` where it cannot be read.
    virtual int InstalledVersionCode();
    /// Whether the user lets the application install packages; false where there is no installer.
    virtual bool CanRequestPackageInstalls();
    /// Opens the system screen where the user grants the application the right to install packages, as a task
    /// of its own. Throws `DeviceError`.
    virtual void OpenInstallPermissionSettings();
    /// A new, open full-install session sized for a package of `packageBytes`. Throws `DeviceError`.
    virtual std::unique_ptr<PackageInstallSession> CreateInstallSession(std::int64_t packageBytes);

    /// The permission that capturing from a microphone needs.
    static constexpr std::string_view RecordAudioPermission = "android.permission.RECORD_AUDIO";
    /// Whether the user has granted the application the named permission. The desktop asks nobody and grants
    /// every one.
    virtual bool HasPermission(std::string_view name);
    /// Asks the user for the permission. The answer comes later, or never: poll `HasPermission` for it. Nothing
    /// to ask on the desktop.
    virtual void RequestPermission(std::string_view name);

    /// Opens the URL in the system browser, as a task of its own. Only http:// and https:// URLs are opened;
    /// any other throws `DeviceError` without reaching the platform, as does a platform without a browser.
    void OpenUrl(const std::string& url);
    /// An absolute http:// or https:// URL, the scheme in any case.
    static bool IsWebUrl(std::string_view url);

    /// The installer's verdicts on committed sessions, raised on the main thread as they are broadcast.
    Event<const PackageInstallResult&> OnPackageInstallResult;

    /// The bridge of the running context: the desktop's unless a test installed another.
    static DeviceBridge& Current();
    static void Install(std::unique_ptr<DeviceBridge> bridge);

protected:
    /// Called with web URLs only.
    virtual void OpenWebUrl(const std::string& url);
};

} // namespace engine
