#pragma once

#include "Core/Context.h"
#include "Core/Event.h"
#include "Core/Lifetime.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class RootTask;

namespace detail {

/// Counts the coroutines that are running right now, so that a cancellation asked for from inside one waits
/// until it has suspended again.
struct ResumeGuard {
    ResumeGuard();
    ~ResumeGuard();
    ResumeGuard(const ResumeGuard&) = delete;
    ResumeGuard& operator=(const ResumeGuard&) = delete;
};

/// Resumes a suspended coroutine on the main thread, from a callback that is not itself a coroutine.
void Resume(std::coroutine_handle<> handle);

struct PromiseBase {
    std::coroutine_handle<> Continuation;
    std::exception_ptr Error;
    RootTask* Root = nullptr;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept
        {
            PromiseBase& promise = self.promise();
            if (promise.Continuation)
                return promise.Continuation;
            if (promise.Root)
                FinishRoot(*promise.Root, promise.Error);
            return std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() { Error = std::current_exception(); }

    static void FinishRoot(RootTask& root, const std::exception_ptr& error) noexcept;
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> Value;
    template <class U>
    void return_value(U&& value)
    {
        Value.emplace(std::forward<U>(value));
    }
};

template <>
struct Promise<void> : PromiseBase {
    void return_void() {}
};

} // namespace detail

/// The one coroutine type: a frame-stepped routine or an asynchronous method. It starts when awaited or when
/// handed to a scheduler (`Component::StartTask`, `Component::StartRoutine`, `Spawn`), always resumes on the
/// main thread, and its frame, with every task it awaits, is destroyed with the `Task` that owns it.
template <class T = void>
class [[nodiscard]] Task {
public:
    using promise_type = struct PromiseType : detail::Promise<T> {
        Task get_return_object() { return Task(std::coroutine_handle<PromiseType>::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<PromiseType>;

    Task() = default;
    explicit Task(Handle handle)
        : _handle(handle)
    {
    }
    Task(Task&& other) noexcept
        : _handle(std::exchange(other._handle, {}))
    {
    }
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            Reset();
            _handle = std::exchange(other._handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { Reset(); }

    bool Valid() const { return static_cast<bool>(_handle); }
    bool Done() const { return _handle && _handle.done(); }
    Handle Release() { return std::exchange(_handle, {}); }

    struct Awaiter {
        Handle Child;
        bool await_ready() const noexcept { return !Child || Child.done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<> parent) noexcept
        {
            Child.promise().Continuation = parent;
            return Child;
        }
        T await_resume()
        {
            auto& promise = Child.promise();
            if (promise.Error)
                std::rethrow_exception(promise.Error);
            if constexpr (!std::is_void_v<T>)
                return std::move(*promise.Value);
        }
    };
    Awaiter operator co_await() & noexcept { return Awaiter{_handle}; }
    Awaiter operator co_await() && noexcept { return Awaiter{_handle}; }

private:
    void Reset()
    {
        if (_handle)
            _handle.destroy();
        _handle = {};
    }
    Handle _handle;
};

/// A task handed to the scheduler: it runs until its end, or until its owner cancels it.
class RootTask {
public:
    std::coroutine_handle<> Frame;
    std::shared_ptr<LifeToken> Owner; // none for a task that must run to its end
    const void* OwnerKey = nullptr;
    bool Routine = false;
    bool Finished = false;
    bool CancelRequested = false;
    std::string Name;
};

/// One place where a suspended coroutine waits for the scheduler: a frame, a time or a condition. It lives in
/// the awaiting frame and unlinks itself when that frame is destroyed.
class WaitNode {
public:
    enum class Kind { Frame, ScaledTime, RealTime, Condition };

    WaitNode() = default;
    WaitNode(const WaitNode&) = delete;
    WaitNode& operator=(const WaitNode&) = delete;
    ~WaitNode() { Unlink(); }

    void Unlink();
    bool Linked() const { return _list != nullptr; }

    Kind Type = Kind::Frame;
    std::int64_t Frame = 0;
    double At = 0;
    std::function<bool()> Condition;
    std::coroutine_handle<> Handle;
    std::exception_ptr Error;

private:
    friend class TaskScheduler;
    friend struct WaitList;
    WaitNode* _prev = nullptr;
    WaitNode* _next = nullptr;
    struct WaitList* _list = nullptr;
};

struct WaitList {
    WaitNode* Head = nullptr;
    WaitNode* Tail = nullptr;
    void PushBack(WaitNode& node);
    void Remove(WaitNode& node);
};

/// Runs the context's tasks: starts them, wakes them when their waits are over, and ends those of owners that
/// are destroyed or deactivated. Main thread only.
class TaskScheduler {
public:
    TaskScheduler() = default;
    ~TaskScheduler();

    /// Starts the task now; it runs until its first wait inside this call.
    void Start(Task<> task, const Lifetime* owner, bool routine, std::string name);

    /// Ends the tasks of an owner (routines only, when asked), at once or, from inside a running coroutine,
    /// as soon as it has suspended.
    void CancelOwnedBy(const Lifetime* owner, bool routinesOnly);

    /// Wakes the coroutines whose waits are over; the frame loop calls it once a frame.
    void RunDue();

    void Wait(WaitNode& node);

    std::size_t RunningCount() const;

    /// Raised when a task handed to the scheduler ends with an exception, before it is logged.
    Event<const std::exception_ptr&> OnUnobservedException;

private:
    friend struct detail::ResumeGuard;
    friend struct detail::PromiseBase;

    void Finish(RootTask& root, const std::exception_ptr& error);
    void ApplyPendingCancels();
    void Reap();
    bool Due(const WaitNode& node) const;

    std::vector<std::unique_ptr<RootTask>> _roots;
    std::vector<std::pair<const void*, bool>> _pendingCancels;
    WaitList _waiting;
    WaitList _ready;
    int _resumeDepth = 0;
};

/// Starts a task with no owner; it runs to its end.
void Spawn(Task<> task, std::string name = "task");

/// The awaitables of a frame-stepped routine.
namespace Wait {

struct NodeAwaiter {
    NodeAwaiter(WaitNode::Kind kind, std::int64_t frames, double seconds, std::function<bool()> condition);
    WaitNode Node;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume() const;
};

/// Resumes on the next frame, after the updates.
NodeAwaiter NextFrame();
NodeAwaiter Frames(int count);
/// Scaled game time.
NodeAwaiter Seconds(double seconds);
/// Real time, unaffected by the time scale.
NodeAwaiter RealSeconds(double seconds);
/// Checked once a frame, after the updates.
NodeAwaiter Until(std::function<bool()> condition);

} // namespace Wait

/// A result that a main-thread callback delivers once and one task awaits. Destroying the awaiting frame first
/// is safe: the result then goes nowhere.
template <class T>
class Completion {
    struct State {
        bool Done = false;
        std::optional<T> Value;
        std::exception_ptr Error;
        std::coroutine_handle<> Waiter;
    };

public:
    Completion()
        : _state(std::make_shared<State>())
    {
    }

    void Set(T value)
    {
        if (_state->Done)
            return;
        _state->Value.emplace(std::move(value));
        Finish();
    }
    void Fail(std::exception_ptr error)
    {
        if (_state->Done)
            return;
        _state->Error = std::move(error);
        Finish();
    }
    bool Done() const { return _state->Done; }

    struct Awaiter {
        std::shared_ptr<State> Shared;
        Awaiter(std::shared_ptr<State> state)
            : Shared(std::move(state))
        {
        }
        Awaiter(Awaiter&& other) noexcept = default;
        ~Awaiter()
        {
            if (Shared && Shared->Waiter)
                Shared->Waiter = {};
        }
        bool await_ready() const noexcept { return Shared->Done; }
        void await_suspend(std::coroutine_handle<> handle) { Shared->Waiter = handle; }
        T await_resume()
        {
            Shared->Waiter = {};
            if (Shared->Error)
                std::rethrow_exception(Shared->Error);
            return std::move(*Shared->Value);
        }
    };
    Awaiter operator co_await() const { return Awaiter(_state); }

private:
    void Finish()
    {
        _state->Done = true;
        if (auto waiter = std::exchange(_state->Waiter, {}))
            detail::Resume(waiter);
    }

    std::shared_ptr<State> _state;
};

} // namespace engine
