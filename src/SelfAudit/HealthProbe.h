#pragma once

#include "Core/Event.h"
#include "Core/Log.h"
#include "Scene/Component.h"

#include <cstdint>
#include <string>

namespace quamel {

/// Keeps a process-wide snapshot of the application's health: frame rate and frame time over quarter-second
/// windows, heap and device memory, a peer count, a connection state and the last log line. Anyone may read the
/// snapshot; only the probe writes it, apart from the two setters. The boot object adds it, so it runs in every
/// scene; the snapshot outlives scene changes.
class HealthProbe : public engine::Component {
public:
    /// Unscaled seconds over which the frame rate is measured.
    static constexpr float WindowSeconds = 0.25F;

    /// Frames per second over the last window.
    static float FPS();
    /// The unscaled duration of the frame that closed the last window, in milliseconds.
    static float CpuFrameMs();
    /// Heap in use, in decimal megabytes (bytes / 1,000,000, truncated).
    static std::int64_t TotalMemMb();
    /// The device's total memory, in megabytes as the platform reports it.
    static std::int64_t ReservedMemMb();
    static int PeerCount();
    /// "n/a" until set.
    static const std::string& ConnectionState();
    /// "[Level] message" of the last main-thread log entry; "" before the first.
    static const std::string& LastLogLine();

    static void SetPeerCount(int count);
    static void SetConnectionState(std::string state);

protected:
    void OnEnabled() override;
    void OnUpdate() override;
    void OnDisabled() override;

private:
    float _windowTime = 0;
    int _windowFrames = 0;
    engine::SubscriptionId _logSubscription = 0;
};

} // namespace quamel
