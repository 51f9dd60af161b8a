#include "Core/Workers.h"

#include "Core/Context.h"

#include <algorithm>

namespace engine {

Workers::~Workers()
{
    {
        // A job still running may hand more work over; it must not start a thread while these are joined.
        std::lock_guard lock(_threadsMutex);
        _stopping = true;
    }
    _queue.Stop();
    for (std::thread& thread : _threads)
        thread.join();
}

Workers& Workers::Current()
{
    return Context::Current().Slot<Workers>();
}

int Workers::ThreadCount()
{
    constexpr int MaxThreads = 4;
    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(cores - 1, 1, MaxThreads);
}

void Workers::Submit(std::function<void()> job)
{
    _queue.Push(std::move(job));
    // Threads start as work arrives, so that a test's engine that never decodes anything starts none.
    std::lock_guard lock(_threadsMutex);
    if (!_stopping && _threads.size() < static_cast<std::size_t>(ThreadCount()))
        _threads.emplace_back([this] { Loop(); });
}

void Workers::Loop()
{
    while (auto job = _queue.Next())
        (*job)();
}

} // namespace engine
