/*
 * Supplies the desktop's answers to device calls and the lookup that decides which bridge answers.
 * The bridge sits in a slot of the current context, and a new slot already holds a desktop bridge,
 * so Current works before anything is installed. Version, settings, installer and browser calls
 * throw DeviceError here, while permission checks succeed. Opening a URL runs a non-virtual check
 * before the virtual hook, so a derived bridge's hook receives a URL only after it has passed.
 */
#include "Device/DeviceBridge.h"

#include "Core/Context.h"
#include "Device/SystemInfo.h"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

namespace engine {

namespace {

/// The desktop: everything the base answers, and no device id.
class DesktopBridge final : public DeviceBridge {
public:
    std::optional<std::string> SecureDeviceId() override { return std::nullopt; }
    bool IsHeadset() const override { return false; }
};

// Bridge is never null: the initialiser fills it and Install ignores a null pointer. Current
// relies on this when it dereferences.
struct BridgeSlot {
    std::unique_ptr<DeviceBridge> Bridge = std::make_unique<DesktopBridge>();
};

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The size test must come first, because std::equal walks the whole prefix and would run past
    // a shorter text. The casts keep negative chars away from std::tolower, where they are
    // undefined.
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

std::string PackageInstallStatusName(int status)
{
    // The enum has a fixed underlying type, so casting an unlisted code is well defined and
    // matches no case: 42 gives "STATUS_UNKNOWN(42)".
    switch (static_cast<PackageInstallStatus>(status)) {
    case PackageInstallStatus::PendingUserAction:
        return "STATUS_PENDING_USER_ACTION";
    case PackageInstallStatus::Success:
        return "STATUS_SUCCESS";
    case PackageInstallStatus::Failure:
        return "STATUS_FAILURE";
    case PackageInstallStatus::FailureBlocked:
        return "STATUS_FAILURE_BLOCKED";
    case PackageInstallStatus::FailureAborted:
        return "STATUS_FAILURE_ABORTED";
    case PackageInstallStatus::FailureInvalid:
        return "STATUS_FAILURE_INVALID";
    case PackageInstallStatus::FailureConflict:
        return "STATUS_FAILURE_CONFLICT";
    case PackageInstallStatus::FailureStorage:
        return "STATUS_FAILURE_STORAGE";
    case PackageInstallStatus::FailureIncompatible:
        return "STATUS_FAILURE_INCOMPATIBLE";
    case PackageInstallStatus::FailureTimeout:
        return "STATUS_FAILURE_TIMEOUT";
    }
    return fmt::format("STATUS_UNKNOWN({})", status);
}

std::string DeviceBridge::PlatformName() const
{
    // Must not call SystemInfo::PlatformName, which asks the current bridge and would recurse into
    // this method.
    return SystemInfo::KernelName();
}

int DeviceBridge::InstalledVersionCode()
{
    throw DeviceError("this platform has no installed package to read");
}

bool DeviceBridge::HasPermission(std::string_view /*name*/)
{
    return true;
}

void DeviceBridge::RequestPermission(std::string_view /*name*/) {}

bool DeviceBridge::CanRequestPackageInstalls()
{
    // A caller that asks this first is steered away from the two installer calls below, which
    // throw.
    return false;
}

void DeviceBridge::OpenInstallPermissionSettings()
{
    throw DeviceError("this platform has no install-permission settings");
}

std::unique_ptr<PackageInstallSession> DeviceBridge::CreateInstallSession(std::int64_t /*packageBytes*/)
{
    throw DeviceError("this platform has no package installer");
}

bool DeviceBridge::IsWebUrl(std::string_view url)
{
    for (std::string_view scheme : {std::string_view("http://"), std::string_view("https://")})
        if (StartsWithNoCase(url, scheme) && url.size() > scheme.size())
            return true;
    return false;
}

void DeviceBridge::OpenUrl(const std::string& url)
{
    // A URL from a manifest or a peer could name an intent, a file or a script; only the web goes to the browser.
    if (!IsWebUrl(url))
        throw DeviceError("only http and https URLs are opened in the browser");
    OpenWebUrl(url);
}

void DeviceBridge::OpenWebUrl(const std::string& /*url*/)
{
    throw DeviceError("this platform has no system browser to hand a URL to");
}

DeviceBridge& DeviceBridge::Current()
{
    // The reference holds only until Install replaces the bridge, so fetch it again rather than
    // keeping it.
    return *Context::Current().Slot<BridgeSlot>().Bridge;
}

void DeviceBridge::Install(std::unique_ptr<DeviceBridge> bridge)
{
    // Null leaves the present bridge in place. Otherwise the assignment destroys the old one.
    if (bridge)
        Context::Current().Slot<BridgeSlot>().Bridge = std::move(bridge);
}

} // namespace engine
