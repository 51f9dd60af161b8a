/*
 * Passes jobs between threads under one mutex, which is released before a job is returned, so the
 * taker runs it unlocked.
 */
#include "Core/JobQueue.h"

namespace engine {

void JobQueue::Push(std::function<void()> job)
{
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

std::optional<std::function<void()>> JobQueue::Next()
{
    std::unique_lock lock(_mutex);
    _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
    // Tested before the jobs, so one pushed after `Stop` is not handed out.
    if (_stopping)
        return std::nullopt;
    std::function<void()> job = std::move(_jobs.front());
    _jobs.pop_front();
    return job;
}

void JobQueue::Stop()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _jobs.clear();
    }
    _wake.notify_all();
}

} // namespace engine
