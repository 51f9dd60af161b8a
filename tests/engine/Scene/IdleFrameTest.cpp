#include "Core/Task.h"
#include "support/EngineFixture.h"

#include <atomic>
#include <cstdlib>
#include <new>

// ThreadSanitizer brings its own allocator hooks, so the count only runs in the other builds.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUAMEL_NO_ALLOCATION_COUNT 1
#endif
#endif

#ifndef QUAMEL_NO_ALLOCATION_COUNT

namespace {
std::atomic<bool> counting = false;
std::atomic<int> allocations = 0;
} // namespace

void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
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

namespace {

using namespace engine;

struct Busy : Component {
    int Frames = 0;
    void OnUpdate() override { ++Frames; }
    void OnLateUpdate() override {}
    Task<> Poll()
    {
        for (;;)
            co_await Wait::RealSeconds(60);
    }
    Task<> EveryFrame()
    {
        for (;;)
            co_await Wait::NextFrame();
    }
    void OnStart() override
    {
        StartRoutine(Poll());
        StartRoutine(EveryFrame());
    }
};

class IdleFrameTest : public testing_support::EngineFixture {};

TEST_F(IdleFrameTest, AnIdleFrameAllocatesNothing)
{
    for (int i = 0; i < 8; ++i)
        World().Create("busy").AddComponent<Busy>();
    Step(1.0 / 72, 3);
    allocations = 0;
    counting = true;
    Step(1.0 / 72, 100);
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

} // namespace

#endif
