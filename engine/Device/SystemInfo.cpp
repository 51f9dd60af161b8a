/*
 * Reads facts about the machine from Linux interfaces, and takes the platform name from the
 * installed bridge when a context exists.
 */
#include "Device/SystemInfo.h"

#include "Core/Context.h"

#include <fstream>
#include <malloc.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace engine {

namespace {

std::string FirstLine(const char* path)
{
    // A file that cannot be opened yields an empty line rather than an error.
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

} // namespace

std::string SystemInfo::PlatformName()
{
    // The bridge lives in the context, so without one the kernel is asked directly.
    if (Context::TryCurrent() != nullptr)
        return DeviceBridge::Current().PlatformName();
    return KernelName();
}

std::string SystemInfo::KernelName()
{
    utsname name{};
    if (uname(&name) == 0)
        return name.sysname;
    return "Linux";
}

std::string SystemInfo::DeviceModel()
{
    std::string model = FirstLine("/sys/devices/virtual/dmi/id/product_name");
    // Firmware may report the literal "None", which counts as unknown.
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
    // Widened before multiplying so the byte total fits: 4194304 pages of 4096 bytes give 16384.
    return static_cast<std::int64_t>(pages) * pageSize / (1024 * 1024);
}

std::int64_t SystemInfo::HeapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    // Large blocks that malloc maps separately are counted in hblkhd, not in uordblks.
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

} // namespace engine
