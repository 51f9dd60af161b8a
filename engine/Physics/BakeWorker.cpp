/*
 * Runs queued jobs one at a time on a thread that the first Run starts and the destructor joins.
 */
#include "Physics/BakeWorker.h"

#include "Core/Context.h"

namespace engine::detail {

BakeWorker::~BakeWorker()
{
    // Stopped before the join, since a loop still waiting for a job would never return.
    _queue.Stop();
    if (_thread.joinable())
        _thread.join();
}

BakeWorker& BakeWorker::Current()
{
    return Context::Current().Slot<BakeWorker>();
}

void BakeWorker::Run(std::function<void()> job)
{
    _queue.Push(std::move(job));
    // Keeps two simultaneous callers from both starting a thread.
    std::lock_guard lock(_threadMutex);
    if (!_thread.joinable())
        _thread = std::thread([this] { Loop(); });
}

void BakeWorker::Loop()
{
    while (auto job = _queue.Next())
        (*job)();
}

} // namespace engine::detail
