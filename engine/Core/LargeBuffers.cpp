/*
 * Uses Linux madvise to request large pages for big buffers or to fault them in early; where the
 * advice constants are undefined, both calls do nothing.
 */
#include "Core/LargeBuffers.h"

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>

namespace engine {

namespace {

constexpr std::size_t LargePage = std::size_t(2) << 20;

} // namespace

void PreferLargePages(void* data, std::size_t size)
{
#if defined(MADV_HUGEPAGE)
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    // Rounds the start up and the end down to 2 MiB multiples: 6 MiB starting at 3 MiB gives 4 to
    // 8 MiB. Without a whole large page inside, last is not above first.
    const std::uintptr_t first = (begin + LargePage - 1) & ~(LargePage - 1);
    const std::uintptr_t last = (begin + size) & ~(LargePage - 1);
    if (last > first)
        (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)data;
    (void)size;
#endif
}

void Prefault(void* data, std::size_t size)
{
#if defined(MADV_POPULATE_WRITE)
    // Page by page from the start, so that a writer that starts at the same time soon finds its pages ready.
    constexpr std::size_t Step = LargePage;
    // madvise needs a page-aligned start, so this rounds down.
    const auto begin = reinterpret_cast<std::uintptr_t>(data) & ~(std::uintptr_t(sysconf(_SC_PAGESIZE)) - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data) + size;
    for (std::uintptr_t at = begin; at < end; at += Step)
        if (madvise(reinterpret_cast<void*>(at), std::min<std::size_t>(Step, end - at), MADV_POPULATE_WRITE) != 0)
            return;
#else
    (void)data;
    (void)size;
#endif
}

std::vector<std::uint8_t> LargeByteVector(std::size_t size)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    // Must sit between reserve and resize, because the zero fill in resize is what first touches
    // the pages.
    PreferLargePages(bytes.data(), size);
    bytes.resize(size);
    return bytes;
}

std::unique_ptr<std::uint8_t[]> LargeScratch(std::size_t size)
{
    std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]);
    PreferLargePages(bytes.get(), size);
    return bytes;
}

} // namespace engine
