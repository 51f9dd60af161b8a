#pragma once

#include "Core/Event.h"

#include <exception>
#include <fmt/format.h>
#include <functional>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Error, Assert, Warning, Log, Exception };

/// "Error", "Assert", "Warning", "Log" or "Exception".
std::string_view LevelName(LogLevel level);

struct LogEntry {
    std::string_view Message;
    std::string_view Stack;
    LogLevel Level = LogLevel::Log;
};

using ThreadedLogListener = std::function<void(const LogEntry&)>;

/// The log. Every entry goes to standard output, message first, flushed line by line; then to the threaded
/// listeners on the thread that logged; then to `MainThreadEntries` on the main thread (entries logged
/// elsewhere are raised there at the start of the next frame).
class Log {
public:
    template <class... A>
    static void Info(fmt::format_string<A...> format, A&&... args)
    {
        Write(LogLevel::Log, fmt::format(format, std::forward<A>(args)...));
    }
    template <class... A>
    static void Warning(fmt::format_string<A...> format, A&&... args)
    {
        Write(LogLevel::Warning, fmt::format(format, std::forward<A>(args)...));
    }
    template <class... A>
    static void Error(fmt::format_string<A...> format, A&&... args)
    {
        Write(LogLevel::Error, fmt::format(format, std::forward<A>(args)...));
    }

    /// Logs a caught exception as an exception entry: "Type: message", with the stack recorded at its throw.
    static void Exception(const std::exception_ptr& error, std::string_view where = {});

    static void Write(LogLevel level, std::string message, std::string stack = {});

    /// Raised on the main thread for every entry.
    static Event<const LogEntry&>& MainThreadEntries();

    /// Listeners called on whichever thread logs. They must not log themselves. Returns an id for `RemoveThreaded`.
    static int AddThreaded(ThreadedLogListener listener);
    static void RemoveThreaded(int id);

    /// Raises the entries that other threads logged since the last call; the frame loop calls it.
    static void FlushToMainThread();
};

/// "Type: message" of an exception, with the type's demangled name.
std::string DescribeException(const std::exception_ptr& error);
/// The type name alone.
std::string ExceptionTypeName(const std::exception_ptr& error);
/// The message alone ("" for something that is not a std::exception).
std::string ExceptionMessage(const std::exception_ptr& error);

} // namespace engine
