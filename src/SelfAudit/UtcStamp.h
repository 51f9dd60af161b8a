#pragma once

#include <chrono>
#include <string>

namespace quamel {

/// The wall-clock time stamps that the diagnostics write into files and forwarded lines: always UTC, the same in
/// every locale, and computed without locks, so the log hook may use them on any thread.
struct UtcStamp {
    using TimePoint = std::chrono::system_clock::time_point;

    static TimePoint Now() { return std::chrono::system_clock::now(); }
    /// "2024-05-01T13:45:12.3456789Z": seven fraction digits, in tenths of a microsecond.
    static std::string RoundTrip(TimePoint at);
    /// "20240501134512", for file names.
    static std::string Compact(TimePoint at);
    /// "20240501-134512", for file names that people read.
    static std::string CompactDateTime(TimePoint at);
    /// "13:45:12.345", the time of day with milliseconds.
    static std::string TimeOfDay(TimePoint at);
};

} // namespace quamel
