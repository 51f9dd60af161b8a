/*
 * Advances the engine's clock once a frame and serves its values through static readers.
 * BeginFrame takes one time reading and derives the deltas and totals from it, so these hold still
 * until the next frame, while Realtime is worked out at each call.
 */
#include "Core/Time.h"

#include "Core/Context.h"

namespace engine {

Clock::Clock(bool manual)
    : _manual(manual)
    , _start(std::chrono::steady_clock::now())
{
}

double Clock::Realtime() const
{
    if (_manual)
        return _manualNow;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - _start).count();
}

void Clock::BeginFrame(double manualStepSeconds)
{
    if (_manual)
        _manualNow += manualStepSeconds;
    const double now = Realtime();
    // The first frame has no predecessor, so frames begun at 2.0 s and 2.5 s give steps of 0 and
    // 0.5.
    const double step = _frameCount == 0 ? 0.0 : now - _lastFrameAt;
    _lastFrameAt = now;
    _unscaledDelta = static_cast<float>(step);
    _delta = _unscaledDelta * TimeScale;
    _unscaledTime += step;
    _scaledTime += static_cast<double>(_delta);
    ++_frameCount;
}

float Time::DeltaTime()
{
    return Context::Current().Time().Delta();
}
float Time::UnscaledDeltaTime()
{
    return Context::Current().Time().UnscaledDelta();
}
double Time::Now()
{
    return Context::Current().Time().ScaledTime();
}
double Time::Unscaled()
{
    return Context::Current().Time().UnscaledTime();
}
double Time::Realtime()
{
    return Context::Current().Time().Realtime();
}
std::int64_t Time::FrameCount()
{
    return Context::Current().Time().FrameCount();
}
float Time::Scale()
{
    return Context::Current().Time().TimeScale;
}
// A new scale counts from the next BeginFrame, since this frame's delta is already stored.
void Time::SetScale(float scale)
{
    Context::Current().Time().TimeScale = scale < 0 ? 0 : scale;
}

} // namespace engine
