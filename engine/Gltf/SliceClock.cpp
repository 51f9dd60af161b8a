/*
 * Measures one slice at a time in _start and _gl: Pause folds both into the timings, and Resume or
 * the end of a budget wait begins the next slice.
 */
#include "Gltf/SliceClock.h"

#include <algorithm>

namespace engine::gltf {

void SliceClock::Resume()
{
    _start = Clock::now();
    _gl = 0;
    if (_budget)
        _budget->Restart();
}

void SliceClock::Pause()
{
    const double slice = std::chrono::duration<double>(Clock::now() - _start).count();
    _timings.LongestSlice = std::max(_timings.LongestSlice, slice);
    _timings.LongestSliceOutsideGl = std::max(_timings.LongestSliceOutsideGl, slice - _gl);
    ++_timings.Slices;
    _timings.Gl += _gl;
}

Task<> SliceClock::Checkpoint()
{
    if (!_budget || !_budget->Exhausted())
        co_return;
    Pause();
    co_await _budget->Checkpoint();
    // Read after the wait, so the time spent yielding counts towards no slice.
    _start = Clock::now();
    _gl = 0;
}

ImportTimings SliceClock::Finish()
{
    Pause();
    if (_budget)
        _budget->EndSlice();
    return _timings;
}

} // namespace engine::gltf
