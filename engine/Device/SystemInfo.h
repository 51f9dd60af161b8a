#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

/// What the application knows of the machine it runs on.
struct SystemInfo {
    /// "Linux" on the desktop.
    static std::string PlatformName();
    /// The device's model, "" when unknown.
    static std::string DeviceModel();
    /// A stable identifier of the device, or "" where the platform offers none (the desktop).
    static std::string DeviceUniqueIdentifier();
    /// The machine's memory in megabytes.
    static std::int64_t SystemMemoryMb();
    /// Bytes of heap in use, read without forcing anything.
    static std::int64_t HeapBytesInUse();
};

/// The headset's operating system as the client reaches it. The desktop has no device id and no installer;
/// tests install a scripted one that plays a headset.
class DeviceBridge {
public:
    virtual ~DeviceBridge() = default;
    /// The system's secure device id, none where the platform has no such thing. May throw on a failing bridge.
    virtual std::optional<std::string> SecureDeviceId() = 0;
    /// True on a headset.
    virtual bool IsHeadset() const = 0;

    /// The permission that capturing from a microphone needs.
    static constexpr std::string_view RecordAudioPermission = "android.permission.RECORD_AUDIO";
    /// Whether the user has granted the named permission. The desktop asks nobody and grants every one.
    virtual bool HasPermission(std::string_view name);
    /// Asks the user for the permission. The answer comes later, or never: poll `HasPermission` for it. Does
    /// nothing on the desktop.
    virtual void RequestPermission(std::string_view name);

    /// The bridge of the running context: the desktop's unless a test installed another.
    static DeviceBridge& Current();
    static void Install(std::unique_ptr<DeviceBridge> bridge);
};

} // namespace engine
