/*
 * Sends log entries to standard output, then to threaded listeners, then to main-thread listeners.
 * Write does the first two on the calling thread; the third follows at once on the main thread,
 * while other threads queue a copy for FlushToMainThread. The registry, queue and output lock are
 * process-wide statics built on first use; the main-thread event lives in a slot of the current
 * Context.
 */
#include "Core/Log.h"

#include "Core/Context.h"

#include <cstdio>
#include <cxxabi.h>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeinfo>
#include <vector>

namespace engine {

namespace {

struct ThreadedRegistry {
    std::shared_mutex Mutex;
    std::vector<std::pair<int, ThreadedLogListener>> Listeners;
    int NextId = 1;
};

ThreadedRegistry& Threaded()
{
    static ThreadedRegistry registry;
    return registry;
}

// Owns its text, since a LogEntry only holds views, which would dangle once Write returns.
struct QueuedEntry {
    std::string Message;
    std::string Stack;
    LogLevel Level;
};

struct OffThreadQueue {
    std::mutex Mutex;
    std::vector<QueuedEntry> Entries;
};

OffThreadQueue& OffThread()
{
    static OffThreadQueue queue;
    return queue;
}

std::mutex& OutputMutex()
{
    static std::mutex mutex;
    return mutex;
}

struct MainThreadLog {
    Event<const LogEntry&> Entries;
    int Depth = 0;
};

// Set while this thread runs threaded listeners, so that an entry logged by one of them is printed
// and passed on without calling them again.
thread_local bool inThreadedListener = false;

// A listener that logs while it handles an entry would feed itself; a few levels are allowed, then stop.
constexpr int MaxMainThreadDepth = 4;

void RaiseOnMainThread(const LogEntry& entry)
{
    auto& log = Context::Current().Slot<MainThreadLog>();
    // With a limit of 4, entries at depths 0 to 3 are raised and a fifth nested one is dropped.
    if (log.Depth >= MaxMainThreadDepth)
        return;
    ++log.Depth;
    try {
        log.Entries.Raise(entry);
    } catch (const std::exception& error) {
        // Goes to stderr because Write would call the same listeners again; catching here also
        // lets Depth be restored.
        std::fprintf(stderr, "log listener threw: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "log listener threw\n");
    }
    --log.Depth;
}

std::string Demangle(const char* name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(name);
}

} // namespace

std::string_view LevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return "Error";
    case LogLevel::Assert:
        return "Assert";
    case LogLevel::Warning:
        return "Warning";
    case LogLevel::Log:
        return "Log";
    case LogLevel::Exception:
        return "Exception";
    }
    return "Log";
}

void Log::Write(LogLevel level, std::string message, std::string stack)
{
    {
        // One lock around the whole entry keeps the text of different threads from mixing; it is
        // released before listeners run.
        std::lock_guard lock(OutputMutex());
        std::fwrite(message.data(), 1, message.size(), stdout);
        if (!stack.empty()) {
            std::fputc('\n', stdout);
            std::fwrite(stack.data(), 1, stack.size(), stdout);
        }
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }

    const LogEntry entry{message, stack, level};
    if (!inThreadedListener) {
        inThreadedListener = true;
        {
            std::shared_lock lock(Threaded().Mutex);
            for (const auto& [id, listener] : Threaded().Listeners)
                listener(entry);
        }
        inThreadedListener = false;
    }

    const Context* context = Context::TryCurrent();
    if (context && context->IsMainThread()) {
        RaiseOnMainThread(entry);
        return;
    }
    std::lock_guard lock(OffThread().Mutex);
    // The strings may be moved only now: the views in entry point into them.
    OffThread().Entries.push_back({std::move(message), std::move(stack), level});
}

void Log::Exception(const std::exception_ptr& error, std::string_view where)
{
    Write(LogLevel::Exception, DescribeException(error), std::string(where));
}

Event<const LogEntry&>& Log::MainThreadEntries()
{
    return Context::Current().Slot<MainThreadLog>().Entries;
}

int Log::AddThreaded(ThreadedLogListener listener)
{
    std::unique_lock lock(Threaded().Mutex);
    const int id = Threaded().NextId++;
    Threaded().Listeners.emplace_back(id, std::move(listener));
    return id;
}

void Log::RemoveThreaded(int id)
{
    // Waits for listener calls in progress, so the removed listener is not running afterwards.
    // Called from inside a listener, it would wait on the shared lock its own thread holds.
    std::unique_lock lock(Threaded().Mutex);
    std::erase_if(Threaded().Listeners, [id](const auto& entry) { return entry.first == id; });
}

void Log::FlushToMainThread()
{
    std::vector<QueuedEntry> entries;
    {
        std::lock_guard lock(OffThread().Mutex);
        if (OffThread().Entries.empty())
            return;
        // Takes the batch under the lock and raises it after unlocking, so other threads can log
        // meanwhile; their entries wait for the next call.
        entries.swap(OffThread().Entries);
    }
    for (const auto& queued : entries)
        RaiseOnMainThread(LogEntry{queued.Message, queued.Stack, queued.Level});
}

std::string ExceptionTypeName(const std::exception_ptr& error)
{
    if (!error)
        return "<null>";
    try {
        std::rethrow_exception(error);
    } catch (...) {
        // Asks the runtime for the type being handled, which also works for thrown values that are
        // not a std::exception.
        const std::type_info* type = abi::__cxa_current_exception_type();
        return type ? Demangle(type->name()) : "unknown exception";
    }
}

std::string ExceptionMessage(const std::exception_ptr& error)
{
    if (!error)
        return "";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return exception.what();
    } catch (...) {
        return "";
    }
}

std::string DescribeException(const std::exception_ptr& error)
{
    // A std::runtime_error holding "x" gives "std::runtime_error: x", a thrown int "int: " and a
    // null pointer "<null>: ".
    return ExceptionTypeName(error) + ": " + ExceptionMessage(error);
}

} // namespace engine
