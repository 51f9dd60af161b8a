/*
 * Times the current slice of work and, once it runs over the limit, has the checkpoint wait for
 * the next frame and start a new slice.
 */
#include "Core/FrameBudget.h"

#include <algorithm>

namespace engine {

FrameBudget::FrameBudget(double seconds)
    : Seconds(seconds)
    , _sliceStart(Clock::now())
{
}

bool FrameBudget::Exhausted() const
{
    return std::chrono::duration<double>(Clock::now() - _sliceStart).count() > Seconds;
}

void FrameBudget::Restart()
{
    _sliceStart = Clock::now();
}

void FrameBudget::EndSlice()
{
    _longest = std::max(_longest, std::chrono::duration<double>(Clock::now() - _sliceStart).count());
}

Task<> FrameBudget::Checkpoint()
{
    if (!Exhausted())
        co_return;
    // Recorded before the wait, so the pause is not counted as work.
    EndSlice();
    co_await Wait::NextFrame();
    Restart();
}

} // namespace engine
