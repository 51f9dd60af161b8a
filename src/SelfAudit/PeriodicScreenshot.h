#pragma once

#include "Scene/Component.h"
#include "SelfAudit/ScreenCapture.h"

#include <memory>

namespace quamel {

/// Captures what the headset user sees every 30 s into "last-shot.png" in the instance directory, for tools
/// outside the application. It never waits for the GPU inside a frame.
class PeriodicScreenshot : public engine::Component {
public:
    static constexpr const char* FileName = "last-shot.png";

    float IntervalSeconds = 30;
    int Width = 1280;
    int Height = 720;

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    engine::Task<> Shoot();
    void Capture();

    std::unique_ptr<ScreenCapture> _capture;
};

} // namespace quamel
