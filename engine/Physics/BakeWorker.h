#pragma once

#include "Core/JobQueue.h"

#include <functional>
#include <mutex>
#include <thread>

namespace engine::detail {

/// The context's worker for collision bakes: one thread, started with the first job, running jobs in the order
/// given. Ending it lets the running job finish and drops those still waiting.
class BakeWorker {
public:
    BakeWorker() = default;
    ~BakeWorker();
    BakeWorker(const BakeWorker&) = delete;
    BakeWorker& operator=(const BakeWorker&) = delete;

    /// The running context's.
    static BakeWorker& Current();

    void Run(std::function<void()> job);

private:
    void Loop();

    JobQueue _queue;
    std::mutex _threadMutex;
    std::thread _thread;
};

} // namespace engine::detail
