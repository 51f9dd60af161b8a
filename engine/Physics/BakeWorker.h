#pragma once

#include <condition_variable>
#include <deque>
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

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace engine::detail
