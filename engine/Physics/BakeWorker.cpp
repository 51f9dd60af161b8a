#include "Physics/BakeWorker.h"

#include "Core/Context.h"

namespace engine::detail {

BakeWorker::~BakeWorker()
{
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
        _jobs.clear();
    }
    _wake.notify_all();
    if (_thread.joinable())
        _thread.join();
}

BakeWorker& BakeWorker::Current()
{
    return Context::Current().Slot<BakeWorker>();
}

void BakeWorker::Run(std::function<void()> job)
{
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        if (!_thread.joinable())
            _thread = std::thread([this] { Loop(); });
    }
    _wake.notify_one();
}

void BakeWorker::Loop()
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

} // namespace engine::detail
