/*
 * Turns a system-clock time point into UTC text. Each formatter passes the time through Split,
 * which yields a calendar date and a time of day, and prints the zero-padded fields it needs.
 * CompactDateTime builds on Compact instead of formatting again. Nothing is kept between calls.
 */
#include "SelfAudit/UtcStamp.h"

#include <fmt/format.h>

namespace quamel {

namespace {

using namespace std::chrono;

/// Tenths of a microsecond, the finest unit that the round-trip form prints.
using Ticks = duration<std::int64_t, std::ratio<1, 10'000'000>>;

struct Parts {
    year_month_day Date;
    hh_mm_ss<Ticks> Clock;
};

Parts Split(UtcStamp::TimePoint at)
{
    const auto ticks = time_point_cast<Ticks>(at);
    // Rounding down, not towards zero, keeps the remainder from being negative: one second before
    // 1970 gives 1969-12-31 and 23:59:59.
    const auto day = floor<days>(ticks);
    return {year_month_day(day), hh_mm_ss<Ticks>(ticks - day)};
}

} // namespace

std::string UtcStamp::RoundTrip(TimePoint at)
{
    const Parts parts = Split(at);
    // The subseconds are a count of ticks, so the width of seven keeps their leading zeros: 1.2 ms
    // is 12000 ticks and prints as 0012000.
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}Z", static_cast<int>(parts.Date.year()),
                       static_cast<unsigned>(parts.Date.month()), static_cast<unsigned>(parts.Date.day()),
                       parts.Clock.hours().count(), parts.Clock.minutes().count(), parts.Clock.seconds().count(),
                       parts.Clock.subseconds().count());
}

std::string UtcStamp::Compact(TimePoint at)
{
    const Parts parts = Split(at);
    return fmt::format("{:04}{:02}{:02}{:02}{:02}{:02}", static_cast<int>(parts.Date.year()),
                       static_cast<unsigned>(parts.Date.month()), static_cast<unsigned>(parts.Date.day()),
                       parts.Clock.hours().count(), parts.Clock.minutes().count(), parts.Clock.seconds().count());
}

std::string UtcStamp::TimeOfDay(TimePoint at)
{
    const Parts parts = Split(at);
    // The cast cuts off instead of rounding, so .9996 s prints as 999 and never needs a carry into
    // the seconds.
    return fmt::format("{:02}:{:02}:{:02}.{:03}", parts.Clock.hours().count(), parts.Clock.minutes().count(),
                       parts.Clock.seconds().count(), duration_cast<milliseconds>(parts.Clock.subseconds()).count());
}

std::string UtcStamp::CompactDateTime(TimePoint at)
{
    constexpr std::size_t DateDigits = 8;
    std::string stamp = Compact(at);
    stamp.insert(DateDigits, 1, '-');
    return stamp;
}

} // namespace quamel
