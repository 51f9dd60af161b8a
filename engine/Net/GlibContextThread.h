#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct _GMainContext;

namespace engine {

/// The one GLib main context of the running engine, iterated by a thread of its own. Libraries that need a running
/// GLib context (the WebSocket's, the WebRTC stack's) share it: they create their objects and call them on this
/// thread only, through `Invoke`, and their callbacks arrive here. It starts with the first `Get` and is stopped
/// and joined with the context; a handle kept after that still takes `Invoke` calls, and drops them.
///
/// A store that keeps GLib objects takes the thread in its constructor (`GlibContextThread::Get()`), so that the
/// thread, made first, is stopped after the store has freed them on it.
class GlibContextThread {
public:
    GlibContextThread();
    ~GlibContextThread();
    GlibContextThread(const GlibContextThread&) = delete;
    GlibContextThread& operator=(const GlibContextThread&) = delete;

    /// The running context's thread, started on first use. Main thread.
    static std::shared_ptr<GlibContextThread> Get();
    /// Runs what was invoked so far, then ends the thread and waits for it. Not on the thread itself.
    void Stop();

    /// Runs the work on the thread, after all work invoked before it; from any thread, the thread itself included
    /// (the work then waits for the next turn, never runs inside the call). Work invoked once the thread has
    /// stopped is dropped. An exception that leaves the work is logged.
    /// False when the work was dropped.
    bool Invoke(std::function<void()> work);
    /// Invokes the work and waits for it to end; on the thread itself it runs at once.
    void InvokeAndWait(const std::function<void()>& work);

    bool IsCurrent() const { return std::this_thread::get_id() == _thread.get_id(); }
    /// The context itself, the thread-default one on this thread. Use it on this thread only.
    _GMainContext* Native() const { return _context; }

private:
    void Run();
    static int RunQueued(void* self);
    void ScheduleLocked();

    _GMainContext* _context = nullptr;

    std::mutex _mutex;
    std::vector<std::function<void()>> _queue;
    bool _scheduled = false;
    bool _stopped = false;
    bool _quit = false; // loop thread only

    std::thread _thread;
};

} // namespace engine
