#pragma once

#include "Core/Task.h"

#include <chrono>

namespace engine {

/// Spreads main-thread work over frames: an importer calls `Checkpoint` between units of work, and once it has
/// worked for `Seconds` of real time in the current frame, the checkpoint resumes it on the next frame. The clock is
/// the wall clock, not the engine's, so a test's manual clock does not hide a long slice. The longest slice seen is
/// kept for the benchmarks. Main thread only.
class FrameBudget {
public:
    using Clock = std::chrono::steady_clock;

    explicit FrameBudget(double seconds = 0.001);

    double Seconds;

    /// Resumes at once while the frame's share lasts, else on the next frame.
    Task<> Checkpoint();
    /// The frame's share is used up.
    bool Exhausted() const;
    /// Starts a new slice now, as if a frame had just begun.
    void Restart();

    /// Records the slice that ends now; the work calls it when it is done, so that its last slice counts too.
    void EndSlice();
    /// The longest stretch of work within one frame that this budget saw, in seconds.
    double LongestSlice() const { return _longest; }

private:
    Clock::time_point _sliceStart;
    double _longest = 0;
};

} // namespace engine
