/*
 * Turns what input modules report about their pointers into calls on the handlers of scene
 * objects. RunModules lets one module process each frame; the module hands its pointers to
 * Dispatch, which stores the frame in PointerEventData and runs Press and Lift, then Move and Drag
 * unless the pointer released or ends. That data carries the hovered objects, the press and the
 * drag between frames, so a pointer needs the same instance throughout. The static raycasts use
 * none of this state.
 */
#include "Canvas/EventSystem.h"

#include "Canvas/Canvas.h"
#include "Canvas/EventHandlers.h"
#include "Canvas/InputModule.h"
#include "Core/Context.h"
#include "Core/Time.h"
#include "Scene/Object.h"

#include <glm/geometric.hpp>

#include <algorithm>

namespace engine::ui {
namespace {

/// The first enabled component of the object that takes the event.
template <class H>
H* HandlerOn(Object& object)
{
    for (const auto& component : object.Components())
        if (auto* handler = dynamic_cast<H*>(component.get()); handler && component->IsActiveAndEnabled())
            return handler;
    return nullptr;
}

/// The nearest object from `from` up, itself included, that takes the event.
template <class H>
Object* HandlerObject(Object* from)
{
    // A disabled handler does not stop the walk, so an object whose only handler is off lets the
    // event reach its parent.
    for (Object* walk = from; walk; walk = walk->Transform.Parent() ? &walk->Transform.Parent()->Owner() : nullptr)
        if (HandlerOn<H>(*walk))
            return walk;
    return nullptr;
}

/// Sends the event to the nearest object that takes it and gives that object, or null.
template <class H, class F>
Object* SendUp(Object* from, F&& call)
{
    Object* handling = HandlerObject<H>(from);
    if (handling)
        call(*HandlerOn<H>(*handling));
    return handling;
}

template <class H, class F>
void SendTo(Object* object, F&& call)
{
    if (!object)
        return;
    if (H* handler = HandlerOn<H>(*object))
        call(*handler);
}

bool IsAncestorOrSelf(const Object& ancestor, const Object& object)
{
    return &ancestor == &object || object.Transform.IsChildOf(ancestor.Transform);
}

} // namespace

EventSystem& EventSystem::Current()
{
    return Context::Current().Slot<EventSystem>();
}

std::optional<EventSystem::Hit> EventSystem::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance)
{
    std::optional<Hit> best;
    for (Canvas* canvas : Canvas::Active()) {
        const auto plane = canvas->RaycastPlane(origin, direction, maxDistance);
        // A tie keeps the canvas that came first. A near canvas with no element at the point never
        // becomes the best, so the one behind it stays reachable.
        if (!plane || (best && best->Distance <= plane->Distance))
            continue;
        if (Object* target = canvas->ElementAt(plane->Point))
            best = Hit{canvas, target, plane->Point, plane->WorldPoint, plane->Distance};
    }
    return best;
}

void EventSystem::RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, std::vector<Hit>& results)
{
    results.clear();
    for (Canvas* canvas : Canvas::Active()) {
        const auto plane = canvas->RaycastPlane(origin, direction, maxDistance);
        if (!plane)
            continue;
        Object* target = canvas->ElementAt(plane->Point);
        if (!target)
            continue;
        // Kept in order as they come, rather than sorted afterwards, so that the storage is all it needs.
        auto after = std::find_if(results.begin(), results.end(),
                                  [&](const Hit& hit) { return hit.Distance > plane->Distance; });
        // Going before the first strictly farther hit keeps equal distances in the order of the
        // canvases: with 1 and 3 stored, a 2 lands between them and another 3 at the end.
        results.insert(after, Hit{canvas, target, plane->Point, plane->WorldPoint, plane->Distance});
    }
}

void EventSystem::Dispatch(PointerEventData& data, const PointerFrame& frame)
{
    if (frame.Canvas)
        data.Canvas = frame.Canvas;
    data.Delta = frame.Pressed ? glm::vec2(0) : frame.Point - data.Position;
    data.Position = frame.Point;
    data.WorldPosition = frame.WorldPoint;
    data.Target = frame.Target;

    if (frame.Pressed)
        Press(data);
    if (frame.Released)
        Lift(data);
    // Neither case reaches Move, so a pointer that goes on after a release enters its target again
    // in its next frame.
    if (frame.Released || frame.Ending) {
        ExitAll(data);
        return;
    }
    Move(data);
    Drag(data, frame.DragFromPressPosition);
}

void EventSystem::End(PointerEventData& data)
{
    // Without a target Lift finds neither a click handler nor a drop handler, so a drag still ends
    // but is dropped on nothing.
    data.Target = nullptr;
    if (data.Pressing) {
        data.EligibleForClick = false;
        Lift(data);
    }
    ExitAll(data);
}

Object* EventSystem::SelectHandlerOf(Object* target)
{
    return HandlerObject<SelectHandler>(target);
}

void EventSystem::SetSelectedObject(Object* object)
{
    if (_selected.Get() == object)
        return;
    Object* previous = _selected.Get();
    // Stored before the handlers run, so they already read the new selection and a nested call
    // with the same object returns at once.
    _selected = object;
    SendTo<DeselectHandler>(previous, [](DeselectHandler& handler) { handler.OnDeselect(); });
    SendTo<SelectHandler>(object, [](SelectHandler& handler) { handler.OnSelect(); });
}

void EventSystem::AddModule(InputModule& module)
{
    if (std::find(_modules.begin(), _modules.end(), Ref<InputModule>(&module)) == _modules.end())
        _modules.emplace_back(&module);
}

void EventSystem::RemoveModule(InputModule& module)
{
    std::erase_if(_modules, [&](const Ref<InputModule>& entry) { return !entry || entry.Get() == &module; });
}

void EventSystem::RunModules()
{
    if (_ranFrame == Time::FrameCount())
        return;
    _ranFrame = Time::FrameCount();
    // Modules may switch each other off while they update; the copy keeps its storage from frame to frame.
    _running.assign(_modules.begin(), _modules.end());
    for (const Ref<InputModule>& module : _running)
        if (InputModule* live = module.Get(); live && live->IsActiveAndEnabled())
            live->UpdateModule();
    _running.clear();

    // Chosen after the updates, so a module that went off during them does not process.
    InputModule* current = _current.Get();
    if (!current || !current->IsActiveAndEnabled()) {
        current = nullptr;
        for (const Ref<InputModule>& module : _modules)
            if (InputModule* live = module.Get(); live && live->IsActiveAndEnabled()) {
                current = live;
                break;
            }
        _current = current;
    }
    if (current)
        current->Process();
}

void EventSystem::Move(PointerEventData& data)
{
    Object* target = data.Target.Get();
    // With no target the hover list has to be empty too: an entered object that is gone also reads
    // as null, while its ancestors may still wait for their exit.
    if (data.EnteredObject.Get() == target && (target || data.Hovered.empty()))
        return;
    // Objects that both the old and the new target sit under stay entered.
    std::erase_if(data.Hovered, [](const Ref<Object>& object) { return !object; });
    // Collected first, because Hovered shrinks while the exits are sent. Going from A/B to A/C, B
    // exits, C enters and A hears nothing.
    std::vector<Ref<Object>> leaving;
    for (const Ref<Object>& object : data.Hovered)
        if (!target || !IsAncestorOrSelf(*object, *target))
            leaving.push_back(object);
    for (const Ref<Object>& object : leaving) {
        std::erase(data.Hovered, object);
        SendTo<PointerExitHandler>(object.Get(), [&](PointerExitHandler& handler) { handler.OnPointerExit(data); });
    }
    data.EnteredObject = target;
    std::vector<Object*> entering;
    for (Object* walk = target; walk; walk = walk->Transform.Parent() ? &walk->Transform.Parent()->Owner() : nullptr)
        if (std::find(data.Hovered.begin(), data.Hovered.end(), Ref<Object>(walk)) == data.Hovered.end())
            entering.push_back(walk);
    for (Object* object : entering) {
        data.Hovered.emplace_back(object);
        SendTo<PointerEnterHandler>(object, [&](PointerEnterHandler& handler) { handler.OnPointerEnter(data); });
    }
}

void EventSystem::Press(PointerEventData& data)
{
    Object* target = data.Target.Get();
    data.Pressing = true;
    data.EligibleForClick = true;
    data.Delta = glm::vec2(0);
    data.Dragging = false;
    data.UseDragThreshold = true;
    data.PressPosition = data.Position;
    data.PressTarget = target;
    // A press outside the selected object deselects it; nothing new is selected here. Two nulls
    // are equal and change nothing.
    if (HandlerObject<SelectHandler>(target) != _selected.Get())
        SetSelectedObject(nullptr);
    // Enter events go out before the down event, even when the pointer arrives and presses in the
    // same frame.
    Move(data);

    Object* pressed =
        SendUp<PointerDownHandler>(target, [&](PointerDownHandler& handler) { handler.OnPointerDown(data); });
    // With no down handler the click handler holds the press, so that Lift can match it for the
    // click.
    if (!pressed)
        pressed = HandlerObject<PointerClickHandler>(target);
    const double now = Time::Unscaled();
    // Timed from press to press, as ClickTime is renewed each time: presses on one object at 0,
    // 0.2 and 0.4 seconds count 1, 2, 3.
    if (pressed && pressed == data.LastPressedObject.Get() && now - data.ClickTime < MultiClickSeconds)
        ++data.ClickCount;
    else
        data.ClickCount = 1;
    data.ClickTime = now;
    data.PressedObject = pressed;
    data.LastPressedObject = pressed;
    data.RawPressedObject = target;
    data.DragObject = HandlerObject<DragHandler>(target);
    SendTo<InitializePotentialDragHandler>(data.DragObject.Get(), [&](InitializePotentialDragHandler& handler) {
        handler.OnInitializePotentialDrag(data);
    });
}

void EventSystem::Lift(PointerEventData& data)
{
    Object* target = data.Target.Get();
    SendTo<PointerUpHandler>(data.PressedObject.Get(), [&](PointerUpHandler& handler) { handler.OnPointerUp(data); });
    Object* clickHandler = HandlerObject<PointerClickHandler>(target);
    // A press released over another click handler, or over none, gets its up event but no click.
    if (data.EligibleForClick && clickHandler && clickHandler == data.PressedObject.Get())
        SendTo<PointerClickHandler>(clickHandler, [&](PointerClickHandler& handler) { handler.OnPointerClick(data); });
    const bool dragging = data.DragObject && data.Dragging;
    if (dragging)
        SendUp<DropHandler>(target, [&](DropHandler& handler) { handler.OnDrop(data); });
    data.EligibleForClick = false;
    data.PressedObject = nullptr;
    data.RawPressedObject = nullptr;
    // The drag object and flag are still set for the drop and the end of the drag, and cleared
    // only after both.
    if (dragging)
        SendTo<EndDragHandler>(data.DragObject.Get(), [&](EndDragHandler& handler) { handler.OnEndDrag(data); });
    data.Dragging = false;
    data.DragObject = nullptr;
    data.Pressing = false;
    ExitAll(data);
}

void EventSystem::Drag(PointerEventData& data, bool fromPressPosition)
{
    // The press frame has a zero delta, so a drag begins in a later frame at the earliest.
    if (!data.Pressing || !data.DragObject || data.Delta == glm::vec2(0))
        return;
    if (!data.Dragging) {
        const glm::vec2 moved = data.Position - data.PressPosition;
        // Compares squares to spare the root: at a threshold of 10, a way of (6, 8) gives 100 and
        // begins, while (6, 7) gives 85 and waits.
        if (data.UseDragThreshold && glm::dot(moved, moved) < DragThreshold * DragThreshold)
            return;
        if (fromPressPosition) {
            // The drag starts where the press was; the way from there comes with the next frame's delta.
            data.Position = data.PressPosition;
            // For a press at 0, a first move to 12 and a next to 15, the drags report 0 and then
            // 15; without the flag they report 12 and then 3.
            data.Delta = glm::vec2(0);
        }
        SendTo<BeginDragHandler>(data.DragObject.Get(), [&](BeginDragHandler& handler) { handler.OnBeginDrag(data); });
        data.Dragging = true;
        // Otherwise the first drag covers the way from the press, so that what is dragged stays under the pointer.
        if (!fromPressPosition)
            data.Delta = moved;
    }
    // A press that turned into a drag of something else (a button in a scroll view) is no longer a click.
    if (data.PressedObject.Get() != data.DragObject.Get())
        ClearPress(data);
    SendTo<DragHandler>(data.DragObject.Get(), [&](DragHandler& handler) { handler.OnDrag(data); });
}

void EventSystem::ClearPress(PointerEventData& data)
{
    // Pressing and DragObject stay, so a running drag goes on. Drag calls this again on later
    // frames, where the null PressedObject makes it send nothing.
    SendTo<PointerUpHandler>(data.PressedObject.Get(), [&](PointerUpHandler& handler) { handler.OnPointerUp(data); });
    data.EligibleForClick = false;
    data.PressedObject = nullptr;
    data.RawPressedObject = nullptr;
}

void EventSystem::ExitAll(PointerEventData& data)
{
    // Taken out first, so that an exit handler that ends the pointer again finds nothing left to
    // exit.
    std::vector<Ref<Object>> hovered = std::move(data.Hovered);
    data.Hovered.clear();
    for (const Ref<Object>& object : hovered)
        SendTo<PointerExitHandler>(object.Get(), [&](PointerExitHandler& handler) { handler.OnPointerExit(data); });
    data.EnteredObject = nullptr;
}

} // namespace engine::ui
