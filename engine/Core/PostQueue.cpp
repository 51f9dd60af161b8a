/*
 * Hands work from posting threads to the draining one. `Post` appends to a locked pending list,
 * and `Drain` swaps that list out and runs it unlocked, so work may itself post without deadlock.
 * `MainThread` finds the queue through the current context.
 */
#include "Core/PostQueue.h"

#include "Core/Context.h"
#include "Core/Task.h"

namespace engine {

void PostQueue::Post(std::function<void()> work)
{
    std::lock_guard lock(_mutex);
    _pending.push_back(std::move(work));
}

void PostQueue::Drain()
{
    {
        std::lock_guard lock(_mutex);
        if (_pending.empty())
            return;
        _running.swap(_pending);
    }
    // Work that throws is the poster's fault; the rest of the queue still runs, next frame at the latest.
    std::size_t next = 0;
    try {
        for (; next < _running.size(); ++next) {
            // Moving the callable out releases its captures at the end of this iteration, not when
            // the whole batch ends.
            auto work = std::move(_running[next]);
            work();
        }
    } catch (...) {
        std::vector<std::function<void()>> rest;
        for (std::size_t i = next + 1; i < _running.size(); ++i)
            rest.push_back(std::move(_running[i]));
        _running.clear();
        {
            std::lock_guard lock(_mutex);
            // Leftovers go in front to keep posting order: if A throws with B and C left and D
            // newly posted, the queue becomes B, C, D.
            rest.insert(rest.end(), std::make_move_iterator(_pending.begin()), std::make_move_iterator(_pending.end()));
            _pending.swap(rest);
        }
        throw;
    }
    _running.clear();
}

bool PostQueue::Empty()
{
    std::lock_guard lock(_mutex);
    return _pending.empty();
}

void MainThread::Post(std::function<void()> work)
{
    Context::Current().Posted()->Post(std::move(work));
}

std::weak_ptr<PostQueue> MainThread::Queue()
{
    return Context::Current().Posted();
}

bool MainThread::IsCurrent()
{
    const Context* context = Context::TryCurrent();
    return context && context->IsMainThread();
}

} // namespace engine
