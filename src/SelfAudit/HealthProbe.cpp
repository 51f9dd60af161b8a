#include "SelfAudit/HealthProbe.h"

#include "Core/Context.h"
#include "Core/Time.h"
#include "Device/SystemInfo.h"

#include <fmt/format.h>
#include <utility>

namespace quamel {

namespace {

constexpr std::int64_t BytesPerDecimalMegabyte = 1'000'000;
constexpr float MillisecondsPerSecond = 1000.0F;

struct Snapshot {
    float FPS = 0;
    float CpuFrameMs = 0;
    std::int64_t TotalMemMb = 0;
    std::int64_t ReservedMemMb = 0;
    int PeerCount = 0;
    std::string ConnectionState = "n/a";
    std::string LastLogLine;
};

Snapshot& Current()
{
    return engine::Context::Current().Slot<Snapshot>();
}

} // namespace

float HealthProbe::FPS()
{
    return Current().FPS;
}

float HealthProbe::CpuFrameMs()
{
    return Current().CpuFrameMs;
}

std::int64_t HealthProbe::TotalMemMb()
{
    return Current().TotalMemMb;
}

std::int64_t HealthProbe::ReservedMemMb()
{
    return Current().ReservedMemMb;
}

int HealthProbe::PeerCount()
{
    return Current().PeerCount;
}

const std::string& HealthProbe::ConnectionState()
{
    return Current().ConnectionState;
}

const std::string& HealthProbe::LastLogLine()
{
    return Current().LastLogLine;
}

void HealthProbe::SetPeerCount(int count)
{
    Current().PeerCount = count;
}

void HealthProbe::SetConnectionState(std::string state)
{
    Current().ConnectionState = std::move(state);
}

void HealthProbe::OnEnabled()
{
    _logSubscription = engine::Log::MainThreadEntries().Subscribe(this, [](const engine::LogEntry& entry) {
        Current().LastLogLine = fmt::format("[{}] {}", engine::LevelName(entry.Level), entry.Message);
    });
}

void HealthProbe::OnDisabled()
{
    engine::Log::MainThreadEntries().Unsubscribe(std::exchange(_logSubscription, 0));
}

void HealthProbe::OnUpdate()
{
    const float frameSeconds = engine::Time::UnscaledDeltaTime();
    ++_windowFrames;
    _windowTime += frameSeconds;
    if (_windowTime < WindowSeconds)
        return;

    // The heavier reads happen once a window, not every frame.
    Snapshot& snapshot = Current();
    snapshot.FPS = static_cast<float>(_windowFrames) / _windowTime;
    snapshot.CpuFrameMs = frameSeconds * MillisecondsPerSecond;
    snapshot.TotalMemMb = engine::SystemInfo::HeapBytesInUse() / BytesPerDecimalMegabyte;
    snapshot.ReservedMemMb = engine::SystemInfo::SystemMemoryMb();
    _windowTime = 0;
    _windowFrames = 0;
}

} // namespace quamel
