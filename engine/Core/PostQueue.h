#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

/// Work handed to the main thread from any thread; the frame loop runs it in order, once a frame.
class PostQueue {
public:
    void Post(std::function<void()> work);
    /// Runs what was posted before the call; work posted meanwhile waits for the next drain.
    void Drain();
    bool Empty();

private:
    std::mutex _mutex;
    std::vector<std::function<void()>> _pending;
    std::vector<std::function<void()>> _running;
};

/// Posts into the running context's queue from any thread.
struct MainThread {
    static void Post(std::function<void()> work);
    /// A handle that stays valid on other threads after the context is gone; posting into a dead one is a no-op.
    static std::weak_ptr<PostQueue> Queue();
    static bool IsCurrent();
};

} // namespace engine
