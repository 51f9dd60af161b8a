#include "SelfAudit/MainThreadHeartbeat.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"

namespace quamel {

namespace {
constexpr double MillisecondsPerSecond = 1000.0;
}

void MainThreadHeartbeat::OnStart()
{
    _lastFrameAt = engine::Time::Realtime();
}

void MainThreadHeartbeat::OnUpdate()
{
    const double now = engine::Time::Realtime();
    const double gap = now - _lastFrameAt;
    _lastFrameAt = now;
    if (gap <= StallThresholdSec)
        return;
    engine::Log::Warning("[Heartbeat:{}] STALL DETECTED: one frame took {}ms (frame {}); "
                         "this is the main-thread freeze signature.",
                         Tag, engine::FixedPoint(gap * MillisecondsPerSecond, 0), engine::Time::FrameCount());
}

} // namespace quamel
