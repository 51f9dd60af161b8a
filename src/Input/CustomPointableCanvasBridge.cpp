/*
 * Ties a canvas's registration to its component's life: start schedules it a frame later, and
 * disabling takes it back. `_registered` links the two, so that disabling before the wait has
 * ended unregisters nothing.
 */
#include "Input/CustomPointableCanvasBridge.h"

#include "Input/CustomPointableCanvasModule.h"
#include "Scene/Object.h"

namespace quamel {

void CustomPointableCanvasBridge::OnStart()
{
    _pointableCanvas = Object().GetComponent<engine::ui::PointableCanvas>();
    if (_pointableCanvas)
        StartRoutine(RegisterNextFrame());
}

engine::Task<> CustomPointableCanvasBridge::RegisterNextFrame()
{
    co_await engine::Wait::NextFrame();
    // The canvas may have been destroyed during the wait, so it is fetched again here.
    if (engine::ui::PointableCanvas* canvas = _pointableCanvas.Get())
        CustomPointableCanvasModule::RegisterPointableCanvas(*canvas);
    // Set even when no module was running: the bridge registers only from its start.
    _registered = true;
}

void CustomPointableCanvasBridge::OnDisabled()
{
    if (!_registered)
        return;
    if (engine::ui::PointableCanvas* canvas = _pointableCanvas.Get())
        CustomPointableCanvasModule::UnregisterPointableCanvas(*canvas);
    _registered = false;
}

} // namespace quamel
