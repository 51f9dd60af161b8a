/*
 * Drives coroutines from the frame loop. `Start` registers a root task and runs it to its first
 * wait, whose awaiter links a node into the waiting list; `RunDue` later moves due nodes to a
 * ready list and resumes them. Resumes through `detail::Resume` are counted by a depth, and frames
 * are destroyed by cancellation or reaping only when it is zero, so a coroutine is not freed while
 * it runs. Finished tasks are merely marked, then collected by `Reap`.
 */
#include "Core/Task.h"

#include "Core/Log.h"
#include "Core/Time.h"

namespace engine {

namespace detail {

ResumeGuard::ResumeGuard()
{
    ++Context::Current().Tasks()._resumeDepth;
}

ResumeGuard::~ResumeGuard()
{
    auto& tasks = Context::Current().Tasks();
    // Only the outermost resume applies cancellations. With A resuming B, the depth goes 2, 1, 0,
    // and a cancel asked for in B waits until A has suspended too.
    if (--tasks._resumeDepth == 0)
        tasks.ApplyPendingCancels();
}

// The frame may be gone when this returns, because the guard's destructor can cancel or reap it;
// callers must not touch the handle or anything in the frame afterwards.
void Resume(std::coroutine_handle<> handle)
{
    ResumeGuard guard;
    handle.resume();
}

void PromiseBase::FinishRoot(RootTask& root, const std::exception_ptr& error) noexcept
{
    Context::Current().Tasks().Finish(root, error);
}

} // namespace detail

void WaitList::PushBack(WaitNode& node)
{
    node._list = this;
    node._prev = Tail;
    node._next = nullptr;
    if (Tail)
        Tail->_next = &node;
    else
        Head = &node;
    Tail = &node;
}

// The node must be in this list. A node without neighbours is taken for the sole element, so
// passing an unlinked one would empty the list; `Unlink` checks `_list` first for that reason.
void WaitList::Remove(WaitNode& node)
{
    if (node._prev)
        node._prev->_next = node._next;
    else
        Head = node._next;
    if (node._next)
        node._next->_prev = node._prev;
    else
        Tail = node._prev;
    node._prev = node._next = nullptr;
    node._list = nullptr;
}

void WaitNode::Unlink()
{
    if (_list)
        _list->Remove(*this);
}

TaskScheduler::~TaskScheduler()
{
    // Destroying a frame runs its destructors, which may cancel or even start other tasks; go until none is left.
    while (!_roots.empty()) {
        // Taking the list first means tasks started by a frame's destructor land in a fresh
        // `_roots`, not in the vector being walked.
        auto roots = std::move(_roots);
        _roots.clear();
        for (auto& root : roots)
            if (root->Frame)
                std::exchange(root->Frame, {}).destroy();
    }
}

void TaskScheduler::Start(Task<> task, const Lifetime* owner, bool routine, std::string name)
{
    auto handle = task.Release();
    if (!handle || handle.done())
        return;
    auto root = std::make_unique<RootTask>();
    root->Frame = handle;
    root->Owner = owner ? owner->Token() : nullptr;
    // Used only for comparison in `ApplyPendingCancels`; whether the owner still lives is read
    // from the token.
    root->OwnerKey = owner;
    root->Routine = routine;
    root->Name = std::move(name);
    handle.promise().Root = root.get();
    // Registered before the first resume, so that a task which finishes or is cancelled during it
    // is already in the list. The promise's pointer survives vector growth because each root has
    // its own allocation.
    _roots.push_back(std::move(root));
    detail::Resume(handle);
}

// Only marks the root, since `error` refers to the promise inside the frame and destroying that
// here would leave it dangling.
void TaskScheduler::Finish(RootTask& root, const std::exception_ptr& error)
{
    root.Finished = true;
    if (!error)
        return;
    try {
        // The caller is `noexcept`, so a throwing handler would end the process; it is caught, and
        // the task's own error is still logged below.
        OnUnobservedException.Raise(error);
    } catch (...) {
        Log::Exception(std::current_exception(), "  at the handler of a failed task");
    }
    Log::Exception(error, "  at task " + root.Name);
}

void TaskScheduler::CancelOwnedBy(const Lifetime* owner, bool routinesOnly)
{
    if (!owner)
        return;
    _pendingCancels.emplace_back(owner, routinesOnly);
    if (_resumeDepth == 0)
        ApplyPendingCancels();
}

void TaskScheduler::ApplyPendingCancels()
{
    // Requests made by the destructors below are appended to this same list and picked up by the
    // next turn of the loop.
    while (!_pendingCancels.empty()) {
        const auto [owner, routinesOnly] = _pendingCancels.back();
        _pendingCancels.pop_back();
        std::vector<std::unique_ptr<RootTask>> victims;
        // Victims leave `_roots` before any is destroyed, as a frame's destructor may start a task
        // and reallocate the vector.
        for (auto& root : _roots)
            if (root && root->OwnerKey == owner && (!routinesOnly || root->Routine))
                victims.push_back(std::move(root));
        std::erase(_roots, nullptr);
        ++_resumeDepth; // destructors of the frames must not start another cancellation pass under us
        for (auto& victim : victims)
            if (victim->Frame)
                std::exchange(victim->Frame, {}).destroy();
        --_resumeDepth;
    }
    Reap();
}

void TaskScheduler::Reap()
{
    if (_resumeDepth > 0)
        return;
    std::vector<std::unique_ptr<RootTask>> done;
    for (auto& root : _roots)
        if (root->Finished || (root->Owner && !root->Owner->Alive))
            done.push_back(std::move(root));
    if (done.empty())
        return;
    std::erase(_roots, nullptr);
    ++_resumeDepth;
    for (auto& root : done)
        if (root->Frame)
            std::exchange(root->Frame, {}).destroy();
    --_resumeDepth;
    if (!_pendingCancels.empty())
        ApplyPendingCancels();
}

bool TaskScheduler::Due(const WaitNode& node) const
{
    const Clock& clock = Context::Current().Time();
    switch (node.Type) {
    case WaitNode::Kind::Frame:
        return clock.FrameCount() >= node.Frame;
    case WaitNode::Kind::ScaledTime:
        return clock.ScaledTime() >= node.At;
    case WaitNode::Kind::RealTime:
        return clock.Realtime() >= node.At;
    case WaitNode::Kind::Condition:
        return true; // evaluated by RunDue, which may resume it with the condition's exception
    }
    return true;
}

void TaskScheduler::RunDue()
{
    for (WaitNode* node = _waiting.Head; node;) {
        // Saved now because `Remove` clears the node's links.
        WaitNode* next = node->_next;
        bool due = Due(*node);
        if (node->Type == WaitNode::Kind::Condition) {
            try {
                due = node->Condition();
            } catch (...) {
                node->Error = std::current_exception();
                due = true;
            }
        }
        if (due) {
            _waiting.Remove(*node);
            // Collecting first and resuming afterwards gives one step per call: a coroutine that
            // waits again joins `_waiting`, which this call has finished walking.
            _ready.PushBack(*node);
        }
        node = next;
    }
    // A resumed coroutine may destroy frames whose nodes are still in the ready list; they unlink themselves.
    while (WaitNode* node = _ready.Head) {
        // Unlinked before resuming, since the node lives in the coroutine's frame and may not
        // exist afterwards.
        _ready.Remove(*node);
        detail::Resume(node->Handle);
    }
    Reap();
}

void TaskScheduler::Wait(WaitNode& node)
{
    // A node has one pair of links, so it must leave its old list before joining another.
    node.Unlink();
    _waiting.PushBack(node);
}

std::size_t TaskScheduler::RunningCount() const
{
    std::size_t running = 0;
    for (const auto& root : _roots)
        running += root && !root->Finished && (!root->Owner || root->Owner->Alive);
    return running;
}

void Spawn(Task<> task, std::string name)
{
    Context::Current().Tasks().Start(std::move(task), nullptr, false, name);
}

namespace Wait {

NodeAwaiter::NodeAwaiter(WaitNode::Kind kind, std::int64_t frames, double seconds, std::function<bool()> condition)
{
    Node.Type = kind;
    Node.Frame = frames;
    Node.At = seconds;
    Node.Condition = std::move(condition);
}

// Turns the relative wait into an absolute one, counted from the moment of awaiting: `Frames(3)`
// awaited at frame 10 is due at 13, and `Seconds(0.5)` at scaled time 2.0 is due at 2.5.
void NodeAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    const Clock& clock = Context::Current().Time();
    switch (Node.Type) {
    case WaitNode::Kind::Frame:
        Node.Frame += clock.FrameCount();
        break;
    case WaitNode::Kind::ScaledTime:
        Node.At += clock.ScaledTime();
        break;
    case WaitNode::Kind::RealTime:
        Node.At += clock.Realtime();
        break;
    case WaitNode::Kind::Condition:
        break;
    }
    Node.Handle = handle;
    Context::Current().Tasks().Wait(Node);
}

void NodeAwaiter::await_resume() const
{
    // Hands an exception thrown by an `Until` condition to the coroutine that awaited it.
    if (Node.Error)
        std::rethrow_exception(Node.Error);
}

NodeAwaiter NextFrame()
{
    return NodeAwaiter(WaitNode::Kind::Frame, 1, 0, {});
}
NodeAwaiter Frames(int count)
{
    // Counts below one become one, so the wait always lasts at least until the next frame.
    return NodeAwaiter(WaitNode::Kind::Frame, count < 1 ? 1 : count, 0, {});
}
NodeAwaiter Seconds(double seconds)
{
    return NodeAwaiter(WaitNode::Kind::ScaledTime, 0, seconds, {});
}
NodeAwaiter RealSeconds(double seconds)
{
    return NodeAwaiter(WaitNode::Kind::RealTime, 0, seconds, {});
}
NodeAwaiter Until(std::function<bool()> condition)
{
    return NodeAwaiter(WaitNode::Kind::Condition, 0, 0, std::move(condition));
}

} // namespace Wait

} // namespace engine
