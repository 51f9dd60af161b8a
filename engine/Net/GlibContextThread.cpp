/*
 * Runs queued functions in order on one thread that iterates a GLib main context. Invoke appends
 * under the mutex and sees that a single idle source is attached; RunQueued takes the whole queue
 * and runs it unlocked. Stop ends the loop by the same path, with a last item that sets _quit.
 */
#include "Net/GlibContextThread.h"

#include "Core/Context.h"
#include "Core/Log.h"

#include <future>
#include <glib.h>
#include <pthread.h>

namespace engine {

namespace {

/// The slot of the running context: it stops the thread when the context ends, whoever still holds a handle.
struct GlibContextSlot {
    std::shared_ptr<GlibContextThread> Thread;
    GlibContextSlot() = default;
    ~GlibContextSlot()
    {
        if (Thread)
            Thread->Stop();
    }
    GlibContextSlot(const GlibContextSlot&) = delete;
    GlibContextSlot& operator=(const GlibContextSlot&) = delete;
};

} // namespace

GlibContextThread::GlibContextThread()
    : _context(g_main_context_new())
{
    _thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "glib");
        Run();
    });
}

GlibContextThread::~GlibContextThread()
{
    Stop();
    g_main_context_unref(_context);
}

std::shared_ptr<GlibContextThread> GlibContextThread::Get()
{
    auto& slot = Context::Current().Slot<GlibContextSlot>();
    if (!slot.Thread)
        slot.Thread = std::make_shared<GlibContextThread>();
    return slot.Thread;
}

void GlibContextThread::Stop()
{
    {
        std::lock_guard lock(_mutex);
        if (_stopped)
            return;
        // Set under the lock that guards the queue, so Invoke cannot add work behind the item that
        // quits.
        _stopped = true;
        // The last piece of work: everything invoked before it still runs.
        _queue.emplace_back([this] { _quit = true; });
        ScheduleLocked();
    }
    // Joined after the lock is released, since RunQueued needs the mutex to reach that last item.
    _thread.join();
}

bool GlibContextThread::Invoke(std::function<void()> work)
{
    std::lock_guard lock(_mutex);
    if (_stopped)
        return false;
    _queue.push_back(std::move(work));
    ScheduleLocked();
    return true;
}

void GlibContextThread::InvokeAndWait(const std::function<void()>& work)
{
    // Waiting on the thread itself would block the loop that has to run the work.
    if (IsCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    if (!Invoke([&] {
            work();
            done.set_value();
        }))
        return;
    finished.wait();
}

void GlibContextThread::ScheduleLocked()
{
    // One source serves the whole queue: three calls before the loop turns attach it once.
    if (_scheduled)
        return;
    _scheduled = true;
    GSource* source = g_idle_source_new();
    // Idle sources start at a lower priority, where busy default-priority sources could hold the
    // queue back.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &GlibContextThread::RunQueued, this, nullptr);
    g_source_attach(source, _context);
    g_source_unref(source);
}

int GlibContextThread::RunQueued(void* self)
{
    auto& thread = *static_cast<GlibContextThread*>(self);
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(thread._mutex);
        // Swapped out so that items run without the mutex and may call Invoke; with _scheduled
        // cleared, that attaches a new source.
        work.swap(thread._queue);
        thread._scheduled = false;
    }
    for (auto& item : work) {
        try {
            item();
        } catch (...) {
            Log::Exception(std::current_exception(), "  at the GLib context thread");
        }
    }
    return G_SOURCE_REMOVE;
}

void GlibContextThread::Run()
{
    g_main_context_push_thread_default(_context);
    while (!_quit)
        g_main_context_iteration(_context, TRUE);
    g_main_context_pop_thread_default(_context);
}

} // namespace engine
