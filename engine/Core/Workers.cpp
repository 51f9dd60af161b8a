#include "Core/Workers.h"

#include "Core/Context.h"

#include <algorithm>

namespace engine {

Workers::~Workers()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _jobs.clear();
    }
    _wake.notify_all();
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
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        // Threads start as work arrives, so that a test's engine that never decodes anything starts none.
        if (_threads.size() < static_cast<std::size_t>(ThreadCount()) && _jobs.size() > 0)
            _threads.emplace_back([this] { Loop(); });
    }
    _wake.notify_one();
}

void Workers::Loop()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_stopping)
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
    }
}

} // namespace engine
