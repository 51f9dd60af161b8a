#pragma once

#include "Device/DeviceBridge.h"

#include <cstdint>
#include <string>

namespace engine {

/// What the application knows of the machine it runs on.
struct SystemInfo {
    /// The installed bridge's platform: "Android" on the headset, "Linux" on the desktop.
    static std::string PlatformName();
    /// The kernel's own name, whatever bridge is installed.
    static std::string KernelName();
    /// The device's model, "" when unknown.
    static std::string DeviceModel();
    /// A stable identifier of the device, or "" where the platform offers none (the desktop).
    static std::string DeviceUniqueIdentifier();
    /// The machine's memory in megabytes.
    static std::int64_t SystemMemoryMb();
    /// Bytes of heap in use, read without forcing anything.
    static std::int64_t HeapBytesInUse();
};

} // namespace engine
