#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace engine {

/// Jobs waiting for the threads that take them, in the order given. `Next` blocks until there is a job or the queue
/// is stopped; stopping drops what still waits and wakes every taker.
class JobQueue {
public:
    void Push(std::function<void()> job);
    /// The next job, or none once the queue is stopped.
    std::optional<std::function<void()>> Next();
    void Stop();

private:
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
};

} // namespace engine
