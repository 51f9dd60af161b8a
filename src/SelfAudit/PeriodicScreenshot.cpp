#include "SelfAudit/PeriodicScreenshot.h"

#include "Core/Files.h"
#include "Core/Log.h"
#include "Render/Image.h"
#include "SelfAudit/InstancePaths.h"

#include <algorithm>

namespace quamel {

namespace {
constexpr float ShortestInterval = 1;
}

void PeriodicScreenshot::OnEnabled()
{
    StartRoutine(Shoot());
}

void PeriodicScreenshot::OnDisabled()
{
    StopRoutines();
}

engine::Task<> PeriodicScreenshot::Shoot()
{
    co_await engine::Wait::NextFrame();
    for (;;) {
        co_await engine::Wait::Seconds(std::max(IntervalSeconds, ShortestInterval));
        if (!_capture || !_capture->Busy())
            Capture();
    }
}

void PeriodicScreenshot::Capture()
{
    if (!_capture)
        _capture = std::make_unique<ScreenCapture>("PeriodicScreenshot", Width, Height);
    engine::Camera* camera = _capture->FindCamera();
    if (!camera)
        return;
    try {
        _capture->Start(*camera, [](const engine::ReadbackResult& pixels) {
            if (!pixels.Ok)
                return;
            try {
                const auto png = engine::Image::EncodePng(pixels.Width, pixels.Height, pixels.Rgba);
                engine::Image::WriteFile(InstancePaths::File(FileName), png);
            } catch (const std::exception& error) {
                engine::Log::Warning("[PeriodicScreenshot] write: {}", error.what());
            }
        });
    } catch (const std::exception& error) {
        engine::Log::Warning("[PeriodicScreenshot] capture: {}", error.what());
    }
}

} // namespace quamel
