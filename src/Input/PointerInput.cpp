#include "Input/PointerInput.h"

#include "Canvas/Canvas.h"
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
    return world.Create("EventSystem").AddComponent<CustomPointableCanvasModule>();
}

} // namespace quamel
