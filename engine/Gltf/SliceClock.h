#pragma once

#include "Core/FrameBudget.h"
#include "Core/Task.h"
#include "Gltf/GltfImporter.h"

#include <chrono>

namespace engine::gltf {

/// The main thread's share of an import: yields through the caller's budget between units of work (none: never),
/// and measures each slice with and without the time spent in uploads to the GPU.
class SliceClock {
public:
    explicit SliceClock(FrameBudget* budget)
        : _budget(budget)
    {
    }

    /// A stretch of main-thread work starts now, after a wait for the workers.
    void Resume();
    /// The stretch ends now, before a wait for the workers.
    void Pause();
    Task<> Checkpoint();
    /// Ends the last slice and gives the figures.
    ImportTimings Finish();

    /// Counts the time of its life as time in GL.
    class GlScope {
    public:
        explicit GlScope(SliceClock& clock)
            : _clock(clock)
            , _start(Clock::now())
        {
        }
        ~GlScope() { _clock._gl += std::chrono::duration<double>(Clock::now() - _start).count(); }
        GlScope(const GlScope&) = delete;
        GlScope& operator=(const GlScope&) = delete;

    private:
        SliceClock& _clock;
        FrameBudget::Clock::time_point _start;
    };

private:
    using Clock = FrameBudget::Clock;

    FrameBudget* _budget;
    Clock::time_point _start = Clock::now();
    double _gl = 0;
    ImportTimings _timings;
};

} // namespace engine::gltf
