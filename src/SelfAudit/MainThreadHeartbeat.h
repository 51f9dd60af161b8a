#pragma once

#include "Scene/Component.h"

#include <string>

namespace quamel {

/// Logs a warning with a fixed freeze signature whenever one frame took longer than the threshold in real time,
/// so that stalls of the main thread can be found in forwarded logs and crash files. A scene places it; the time
/// before it starts (a scene load, say) never counts.
class MainThreadHeartbeat : public engine::Component {
public:
    /// Names the scene in the warning.
    std::string Tag = "InRoom";
    /// A frame must take strictly longer than this to count as a stall.
    float StallThresholdSec = 1.0F;

protected:
    void OnStart() override;
    void OnUpdate() override;

private:
    double _lastFrameAt = 0;
};

} // namespace quamel
