#include "Device/SystemInfo.h"

#include "Core/Context.h"

#include <fstream>
#include <malloc.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace engine {

namespace {

class DesktopBridge final : public DeviceBridge {
public:
    std::optional<std::string> SecureDeviceId() override { return std::nullopt; }
    bool IsHeadset() const override { return false; }
};

struct BridgeSlot {
    std::unique_ptr<DeviceBridge> Bridge = std::make_unique<DesktopBridge>();
};

std::string FirstLine(const char* path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

} // namespace

std::string SystemInfo::PlatformName()
{
    utsname name{};
    if (uname(&name) == 0)
        return name.sysname;
    return "Linux";
}

std::string SystemInfo::DeviceModel()
{
    std::string model = FirstLine("/sys/devices/virtual/dmi/id/product_name");
    return model == "None" ? std::string() : model;
}

std::string SystemInfo::DeviceUniqueIdentifier()
{
    return "";
}

std::int64_t SystemInfo::SystemMemoryMb()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<std::int64_t>(pages) * pageSize / (1024 * 1024);
}

std::int64_t SystemInfo::HeapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

bool DeviceBridge::HasPermission(std::string_view /*name*/)
{
    return true;
}

void DeviceBridge::RequestPermission(std::string_view /*name*/) {}

DeviceBridge& DeviceBridge::Current()
{
    return *Context::Current().Slot<BridgeSlot>().Bridge;
}

void DeviceBridge::Install(std::unique_ptr<DeviceBridge> bridge)
{
    if (bridge)
        Context::Current().Slot<BridgeSlot>().Bridge = std::move(bridge);
}

} // namespace engine
