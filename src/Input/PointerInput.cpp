#include "Input/PointerInput.h"

#include "Canvas/Canvas.h"
#include "Canvas/KeyboardPanel.h"
#include "Canvas/PointableCanvas.h"
#include "Input/CustomPointableCanvasBridge.h"
#include "Input/CustomPointableCanvasModule.h"
#include "Scene/Object.h"

namespace quamel {

namespace {

template <class T>
T& Ensure(engine::Object& object)
{
    if (T* present = object.GetComponent<T>())
        return *present;
    return object.AddComponent<T>();
}

} // namespace

engine::ui::PointableCanvas& MakeCanvasPointable(engine::ui::Canvas& canvas)
{
    engine::Object& object = canvas.Object();
    auto& pointable = Ensure<engine::ui::PointableCanvas>(object);
    Ensure<CustomPointableCanvasBridge>(object);
    return pointable;
}

CustomPointableCanvasModule& BuildEventSystem(engine::World& world)
{
    auto& module = world.Create("EventSystem").AddComponent<CustomPointableCanvasModule>();
    // The headset's keyboard panel is the engine's own, and the engine knows nothing of this module.
    engine::ui::KeyboardPanel::WhenShown().Subscribe(&module, [](engine::ui::KeyboardPanel& panel) {
        if (auto* canvas = panel.Object().GetComponent<engine::ui::Canvas>())
            MakeCanvasPointable(*canvas);
    });
    return module;
}

} // namespace quamel
