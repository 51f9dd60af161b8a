#pragma once

#include "Core/JobQueue.h"
#include "Core/PostQueue.h"
#include "Core/Task.h"

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace engine {

/// A few threads of the running context for work that must not hold up a frame: decoding pictures, parsing,
/// extracting archives. `Run` hands the job over when the task first runs; its result, or the exception it threw,
/// comes back on the main thread. A job owns its inputs and never touches the scene or a coroutine frame. Jobs start
/// in the order given but run side by side, so two jobs that write one file must be chained by their caller. A
/// context that ends lets the running jobs finish and drops those still waiting.
class Workers {
public:
    Workers() = default;
    ~Workers();
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;

    /// The running context's pool.
    static Workers& Current();

    /// Runs the job on a worker and resumes the awaiting task with its result on the main thread.
    template <class Work>
    static auto Run(Work work) -> Task<std::invoke_result_t<Work&>>
    {
        using Result = std::invoke_result_t<Work&>;
        if constexpr (std::is_void_v<Result>) {
            Completion<bool> outcome;
            Current().Submit(Deliver<bool>(
                [work = std::move(work)]() mutable {
                    work();
                    return true;
                },
                outcome));
            co_await outcome;
        } else {
            Completion<Result> outcome;
            Current().Submit(Deliver<Result>(std::move(work), outcome));
            co_return co_await outcome;
        }
    }

    /// Queues a job whose result nobody awaits. A running job may call it too, to share out its own work.
    void Submit(std::function<void()> job);

    /// How many threads the pool keeps: one fewer than the machine has, at least one and at most four, so that the
    /// main thread, the audio thread and the network keep a core.
    static int ThreadCount();

private:
    template <class Result, class Work>
    static std::function<void()> Deliver(Work work, Completion<Result> outcome)
    {
        // std::function wants a copyable callable; the shared box keeps move-only inputs (bytes, meshes) moving.
        auto box = std::make_shared<Work>(std::move(work));
        return [box, outcome, queue = MainThread::Queue()]() mutable {
            std::function<void()> deliver;
            try {
                deliver = [outcome, result = std::make_shared<Result>((*box)())]() mutable {
                    outcome.Set(std::move(*result));
                };
            } catch (...) {
                deliver = [outcome, error = std::current_exception()]() mutable { outcome.Fail(error); };
            }
            box.reset();
            if (auto posted = queue.lock())
                posted->Post(std::move(deliver));
        };
    }

    void Loop();

    JobQueue _queue;
    std::mutex _threadsMutex;
    std::vector<std::thread> _threads;
    bool _stopping = false;
};

} // namespace engine
