/*
 * Replaces the global operator new and delete with malloc and free, and counts calls to new while
 * a flag is set. Start and Stop flip that flag, and both it and the count are atomic because any
 * thread may allocate.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUAMEL_NO_ALLOCATION_COUNT 1
#endif
#endif

namespace {
std::atomic<bool> counting = false;
std::atomic<int> allocations = 0;
} // namespace

namespace testing_support {

#ifdef QUAMEL_NO_ALLOCATION_COUNT
bool AllocationCounter::Available()
{
    return false;
}
#else
bool AllocationCounter::Available()
{
    return true;
}
#endif

void AllocationCounter::Start()
{
    // Zeroed before counting is switched on, so no allocation counted in this run is wiped.
    allocations = 0;
    counting = true;
}

int AllocationCounter::Stop()
{
    counting = false;
    return allocations.load();
}

} // namespace testing_support

#ifndef QUAMEL_NO_ALLOCATION_COUNT
void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like a failure here, so a size of 0 asks for one
    // byte.
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept
{
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}
#endif
