#include "Canvas/EventSystem.h"

#include "Canvas/Canvas.h"
#include "Canvas/EventHandlers.h"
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
        if (!plane || (best && best->Distance <= plane->Distance))
            continue;
        const auto& elements = canvas->Elements();
        for (auto element = elements.rbegin(); element != elements.rend(); ++element) {
            if (!element->BlocksRaycasts || !element->Interactable || !element->Rect.Contains(plane->Point))
                continue;
            best = Hit{canvas, element->Object, plane->Point, plane->WorldPoint, plane->Distance};
            break;
        }
    }
    return best;
}

std::optional<EventSystem::Hit> EventSystem::Process(const UiPointer& pointer)
{
    PointerEventData& data = _pointers[pointer.Id];
    data.PointerId = pointer.Id;
    const std::optional<Hit> hit = Raycast(pointer.Origin, pointer.Direction, pointer.MaxDistance);
    Object* target = hit ? hit->Target.Get() : nullptr;

    // A press keeps to the plane of its canvas, so that a drag goes on past the edge of the panel.
    const glm::vec2 before = data.Position;
    if (data.Pressing && data.Canvas) {
        if (const auto plane = data.Canvas->RaycastPlane(pointer.Origin, pointer.Direction, pointer.MaxDistance,
                                                         /*insideRect=*/false)) {
            data.Position = plane->Point;
            data.WorldPosition = plane->WorldPoint;
        }
    } else if (hit) {
        data.Canvas = hit->Canvas;
        data.Position = hit->Point;
        data.WorldPosition = hit->WorldPoint;
        data.Distance = hit->Distance;
    }
    data.Target = target;

    const bool pressed = pointer.Pressed && !data.Pressing;
    const bool released = !pointer.Pressed && data.Pressing;
    data.Delta = pressed ? glm::vec2(0) : data.Position - before;
    if (pressed)
        Press(data, target);
    if (released) {
        Lift(data, target);
        return hit;
    }
    Move(data, target);
    Drag(data);
    return hit;
}

void EventSystem::Release(int pointerId)
{
    const auto found = _pointers.find(pointerId);
    if (found == _pointers.end())
        return;
    PointerEventData& data = found->second;
    if (data.Pressing) {
        data.EligibleForClick = false;
        Lift(data, nullptr);
    }
    ExitAll(data);
    _pointers.erase(found);
}

const PointerEventData* EventSystem::Pointer(int pointerId) const
{
    const auto found = _pointers.find(pointerId);
    return found == _pointers.end() ? nullptr : &found->second;
}

void EventSystem::SetSelectedObject(Object* object)
{
    if (_selected.Get() == object)
        return;
    Object* previous = _selected.Get();
    _selected = object;
    SendTo<DeselectHandler>(previous, [](DeselectHandler& handler) { handler.OnDeselect(); });
    SendTo<SelectHandler>(object, [](SelectHandler& handler) { handler.OnSelect(); });
}

void EventSystem::Move(PointerEventData& data, Object* target)
{
    if (data.EnteredObject.Get() == target && (target || data.Hovered.empty()))
        return;
    // Objects that both the old and the new target sit under stay entered.
    std::erase_if(data.Hovered, [](const Ref<Object>& object) { return !object; });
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

void EventSystem::Press(PointerEventData& data, Object* target)
{
    data.Pressing = true;
    data.EligibleForClick = true;
    data.Dragging = false;
    data.UseDragThreshold = true;
    data.PressPosition = data.Position;
    data.PressTarget = target;
    if (HandlerObject<SelectHandler>(target) != _selected.Get())
        SetSelectedObject(nullptr);
    Move(data, target);

    Object* pressed =
        SendUp<PointerDownHandler>(target, [&](PointerDownHandler& handler) { handler.OnPointerDown(data); });
    if (!pressed)
        pressed = HandlerObject<PointerClickHandler>(target);
    const double now = Time::Unscaled();
    if (pressed && pressed == data.PressedObject.Get() && now - data.ClickTime < MultiClickSeconds)
        ++data.ClickCount;
    else
        data.ClickCount = 1;
    data.ClickTime = now;
    data.PressedObject = pressed;
    data.RawPressedObject = target;
    data.DragObject = HandlerObject<DragHandler>(target);
    SendTo<InitializePotentialDragHandler>(data.DragObject.Get(), [&](InitializePotentialDragHandler& handler) {
        handler.OnInitializePotentialDrag(data);
    });
}

void EventSystem::Lift(PointerEventData& data, Object* target)
{
    SendTo<PointerUpHandler>(data.PressedObject.Get(), [&](PointerUpHandler& handler) { handler.OnPointerUp(data); });
    Object* clickHandler = HandlerObject<PointerClickHandler>(target);
    if (data.EligibleForClick && clickHandler && clickHandler == data.PressedObject.Get())
        SendTo<PointerClickHandler>(clickHandler, [&](PointerClickHandler& handler) { handler.OnPointerClick(data); });
    const bool dragging = data.DragObject && data.Dragging;
    if (dragging)
        SendUp<DropHandler>(target, [&](DropHandler& handler) { handler.OnDrop(data); });
    data.EligibleForClick = false;
    data.PressedObject = nullptr;
    data.RawPressedObject = nullptr;
    if (dragging)
        SendTo<EndDragHandler>(data.DragObject.Get(), [&](EndDragHandler& handler) { handler.OnEndDrag(data); });
    data.Dragging = false;
    data.DragObject = nullptr;
    data.Pressing = false;
    Move(data, target);
}

void EventSystem::Drag(PointerEventData& data)
{
    if (!data.Pressing || !data.DragObject || data.Delta == glm::vec2(0))
        return;
    if (!data.Dragging) {
        const glm::vec2 moved = data.Position - data.PressPosition;
        if (data.UseDragThreshold && glm::dot(moved, moved) < DragThreshold * DragThreshold)
            return;
        SendTo<BeginDragHandler>(data.DragObject.Get(), [&](BeginDragHandler& handler) { handler.OnBeginDrag(data); });
        data.Dragging = true;
        // The first drag covers the way from the press, so that what is dragged stays under the pointer.
        data.Delta = moved;
    }
    // A press that turned into a drag of something else (a button in a scroll view) is no longer a click.
    if (data.PressedObject.Get() != data.DragObject.Get())
        ClearPress(data);
    SendTo<DragHandler>(data.DragObject.Get(), [&](DragHandler& handler) { handler.OnDrag(data); });
}

void EventSystem::ClearPress(PointerEventData& data)
{
    SendTo<PointerUpHandler>(data.PressedObject.Get(), [&](PointerUpHandler& handler) { handler.OnPointerUp(data); });
    data.EligibleForClick = false;
    data.PressedObject = nullptr;
    data.RawPressedObject = nullptr;
}

void EventSystem::ExitAll(PointerEventData& data)
{
    std::vector<Ref<Object>> hovered = std::move(data.Hovered);
    data.Hovered.clear();
    for (const Ref<Object>& object : hovered)
        SendTo<PointerExitHandler>(object.Get(), [&](PointerExitHandler& handler) { handler.OnPointerExit(data); });
    data.EnteredObject = nullptr;
}

} // namespace engine::ui
