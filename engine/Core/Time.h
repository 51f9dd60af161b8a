#pragma once

#include <chrono>
#include <cstdint>

namespace engine {

/// The engine's clock. The frame loop advances it once a frame; a manual clock moves only when a test steps it,
/// and then real time moves with it, so that timed waits and time-outs are simulated too.
class Clock {
public:
    explicit Clock(bool manual);

    /// Starts a frame `unscaledSeconds` after the previous one (manual clocks), or now (real clocks).
    void BeginFrame(double manualStepSeconds = 0);

    double Realtime() const;
    double UnscaledTime() const { return _unscaledTime; }
    double ScaledTime() const { return _scaledTime; }
    float UnscaledDelta() const { return _unscaledDelta; }
    float Delta() const { return _delta; }
    std::int64_t FrameCount() const { return _frameCount; }
    float TimeScale = 1.0F;
    bool IsManual() const { return _manual; }
    /// Moves a manual clock's real time without starting a frame.
    void AdvanceManual(double seconds) { _manualNow += seconds; }

private:
    bool _manual;
    std::chrono::steady_clock::time_point _start;
    double _manualNow = 0;
    double _lastFrameAt = 0;
    double _unscaledTime = 0;
    double _scaledTime = 0;
    float _unscaledDelta = 0;
    float _delta = 0;
    std::int64_t _frameCount = 0;
};

/// The running context's clock, read as the engine's time.
struct Time {
    /// Seconds of this frame, scaled by `TimeScale`.
    static float DeltaTime();
    static float UnscaledDeltaTime();
    /// Scaled seconds since start at the start of this frame.
    static double Now();
    static double Unscaled();
    /// Real seconds since start, read at the moment of the call.
    static double Realtime();
    /// Frames begun since start; the first frame is 1.
    static std::int64_t FrameCount();
    static float Scale();
    static void SetScale(float scale);
};

} // namespace engine
