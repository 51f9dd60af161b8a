/*
 * Turns the pointer events of registered canvases into the event system's presses, drags and
 * hovers. Events only change the state of a `Pointer`; the work happens in `Process`, which
 * projects each pointer onto its canvas, finds the object under it, dispatches, and then raises
 * the selection and hover events. A hover creates a pointer in `_pointerMap`; an unhover, a cancel
 * or the removal of its canvas moves it to `_pointersForDeletion`, where it gets one last pass
 * that ends whatever it was doing.
 */
#include "Input/CustomPointableCanvasModule.h"

#include "Canvas/Canvas.h"
#include "Canvas/InputModule.h"
#include "Core/Approximately.h"
#include "Core/Context.h"
#include "Core/Log.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <limits>

namespace quamel {

using engine::ui::EventSystem;
using engine::ui::PointerEventType;

namespace {

// Kept in the current context and not in the module, so that listeners can subscribe while no
// module exists.
struct ModuleEvents : engine::Lifetime {
    CustomPointableCanvasModule::CanvasEvent Selected;
    CustomPointableCanvasModule::CanvasEvent Unselected;
    CustomPointableCanvasModule::CanvasEvent SelectableHovered;
    CustomPointableCanvasModule::CanvasEvent SelectableUnhovered;
};

ModuleEvents& Events()
{
    return engine::Context::Current().Slot<ModuleEvents>();
}

using PointerRef = std::shared_ptr<CustomPointableCanvasModule::Pointer>;

// These two overloads let `ProcessPointers` walk both the list of leaving pointers and the map of
// live ones.
const PointerRef& PointerOf(const PointerRef& pointer)
{
    return pointer;
}

const PointerRef& PointerOf(const std::pair<const int, PointerRef>& entry)
{
    return entry.second;
}

/// The canvas at the top of the canvases that hold the object, or null.
const engine::ui::Canvas* RootCanvasOf(engine::Object& object)
{
    const engine::ui::Canvas* root = nullptr;
    // The walk does not stop at the first canvas: each one found higher up replaces the last, so
    // for nested canvases the outermost wins.
    for (engine::Transform* walk = &object.Transform; walk; walk = walk->Parent())
        if (const auto* canvas = walk->Owner().GetComponent<engine::ui::Canvas>())
            root = canvas;
    return root;
}

} // namespace

CustomPointableCanvasModule::Pointer::Pointer(engine::ui::Canvas* canvas, int identifier)
    : _canvas(canvas)
{
    _pointerEventData.PointerId = identifier;
    _pointerEventData.Canvas = canvas;
}

// While a release waits to be processed, the position stays where the release happened and later
// moves reach only the target. After a release at x = 1 and a move to x = 2 before the next pass,
// that pass works at 1 and the following one at 2.
void CustomPointableCanvasModule::Pointer::SetPosition(glm::vec3 position)
{
    _targetPosition = position;
    if (!_released)
        _position = position;
}

// `_pressing` is the held state and `_pressed` the edge that waits for the next pass. A press and
// release between two passes therefore leave both edges set, and a quick tap is not lost.
void CustomPointableCanvasModule::Pointer::Press()
{
    if (_pressing)
        return;
    _pressing = true;
    _pressed = true;
}

void CustomPointableCanvasModule::Pointer::Release()
{
    // A release without a press leaves no edge.
    if (!_pressing)
        return;
    _pressing = false;
    _released = true;
}

void CustomPointableCanvasModule::Pointer::MarkForDeletion()
{
    _markedForDeletion = true;
    Release();
}

// Reading consumes the edges and lets the position catch up with the target, so it must run once
// per pass, after the position has been read.
CustomPointableCanvasModule::Pointer::Edges CustomPointableCanvasModule::Pointer::ReadAndResetPressedReleased()
{
    const Edges edges{_pressed, _released};
    _pressed = false;
    _released = false;
    _position = _targetPosition;
    return edges;
}

CustomPointableCanvasModule::CanvasEvent& CustomPointableCanvasModule::WhenSelected()
{
    return Events().Selected;
}

CustomPointableCanvasModule::CanvasEvent& CustomPointableCanvasModule::WhenUnselected()
{
    return Events().Unselected;
}

CustomPointableCanvasModule::CanvasEvent& CustomPointableCanvasModule::WhenSelectableHovered()
{
    return Events().SelectableHovered;
}

CustomPointableCanvasModule::CanvasEvent& CustomPointableCanvasModule::WhenSelectableUnhovered()
{
    return Events().SelectableUnhovered;
}

void CustomPointableCanvasModule::RegisterPointableCanvas(engine::ui::PointableCanvas& canvas)
{
    // Without a running module the call has no effect, and the canvas is not remembered for a
    // later one.
    if (CustomPointableCanvasModule* module = Instance())
        module->AddPointerCanvas(canvas);
}

void CustomPointableCanvasModule::UnregisterPointableCanvas(engine::ui::PointableCanvas& canvas)
{
    if (CustomPointableCanvasModule* module = Instance())
        module->RemovePointerCanvas(canvas);
}

// Casts a ray along the canvas's forward from one unit before the point and returns where it meets
// the canvas plane. For a canvas at the origin facing +z and a point at (0.2, 0.1, -0.05), the ray
// starts at z = -1.05, travels 1.05 and lands on (0.2, 0.1, 0). A point one unit or more past the
// plane gives none, since the distance is then 0 or less.
std::optional<glm::vec3> CustomPointableCanvasModule::ProjectOntoCanvas(glm::vec3 point,
                                                                        const engine::Transform& canvas)
{
    const glm::vec3 forward = canvas.Forward();
    const glm::vec3 normal = -forward;
    const glm::vec3 start = point - forward;
    const float along = glm::dot(forward, normal);
    if (engine::Approximately(along, 0))
        return std::nullopt;
    const float distance = glm::dot(canvas.Position() - start, normal) / along;
    if (distance <= 0)
        return std::nullopt;
    return start + forward * distance;
}

void CustomPointableCanvasModule::OnCreated()
{
    _instance = this;
}

void CustomPointableCanvasModule::OnStart()
{
    if (_exclusiveMode)
        DisableOtherModules();
}

// True just for canvases registered here; an entry whose pointable canvas is gone matches nothing.
bool CustomPointableCanvasModule::MouseReaches(const engine::ui::Canvas& canvas) const
{
    return std::any_of(
        _pointerCanvasActionMap.begin(), _pointerCanvasActionMap.end(),
        [&](const CanvasHandler& handler) { return handler.Pointable && handler.Pointable->Canvas() == &canvas; });
}

void CustomPointableCanvasModule::AddPointerCanvas(engine::ui::PointableCanvas& canvas)
{
    const bool known = std::any_of(_pointerCanvasActionMap.begin(), _pointerCanvasActionMap.end(),
                                   [&](const CanvasHandler& handler) { return handler.Key == &canvas; });
    // A second subscription would deliver each event twice.
    if (known) {
        engine::Log::Error("[CustomPointableCanvasModule] {} is registered already", canvas.Object().Name);
        return;
    }
    const engine::Ref<engine::ui::PointableCanvas> pointable(&canvas);
    // The handler holds a reference and not the bare canvas, so an event that comes after the
    // canvas is gone is ignored.
    const engine::SubscriptionId subscription =
        canvas.WhenPointerEventRaised.Subscribe(this, [this, pointable](const engine::ui::PointerEvent& event) {
            if (engine::ui::PointableCanvas* live = pointable.Get())
                HandlePointerEvent(live->Canvas(), event);
        });
    _pointerCanvasActionMap.push_back({pointable, &canvas, subscription});
}

void CustomPointableCanvasModule::RemovePointerCanvas(engine::ui::PointableCanvas& canvas)
{
    const auto found = std::find_if(_pointerCanvasActionMap.begin(), _pointerCanvasActionMap.end(),
                                    [&](const CanvasHandler& handler) { return handler.Key == &canvas; });
    if (found == _pointerCanvasActionMap.end())
        return;
    canvas.WhenPointerEventRaised.Unsubscribe(found->Subscription);
    _pointerCanvasActionMap.erase(found);

    const engine::ui::Canvas* ui = canvas.Canvas();
    // Collected first, because `ForgetPointer` erases from the map that this loop walks.
    std::vector<int> identifiers;
    for (const auto& [identifier, pointer] : _pointerMap)
        if (pointer->Canvas() == ui)
            identifiers.push_back(identifier);
    for (const int identifier : identifiers)
        ForgetPointer(identifier, /*clearSelection=*/true);
}

// Keeps one pointer per identifier, from its hover to its unhover or cancel. Events for an
// identifier that has not hovered are ignored, and a second hover is logged and leaves the live
// pointer as it was.
void CustomPointableCanvasModule::HandlePointerEvent(engine::ui::Canvas* canvas, const engine::ui::PointerEvent& event)
{
    const auto live = _pointerMap.find(event.Identifier);
    if (event.Type == PointerEventType::Hover) {
        if (live != _pointerMap.end()) {
            engine::Log::Error("[CustomPointableCanvasModule] pointer {} is live already", event.Identifier);
            return;
        }
        auto pointer = std::make_shared<Pointer>(canvas, event.Identifier);
        pointer->SetPosition(event.Pose.Position);
        _pointerMap.emplace(event.Identifier, std::move(pointer));
        return;
    }
    if (live == _pointerMap.end())
        return;
    Pointer& pointer = *live->second;
    switch (event.Type) {
    case PointerEventType::Unhover:
        ForgetPointer(event.Identifier, /*clearSelection=*/false);
        break;
    // Unlike an unhover, a cancel clears the press first, so the last pass has none left to
    // complete.
    case PointerEventType::Cancel:
        ForgetPointer(event.Identifier, /*clearSelection=*/true);
        break;
    case PointerEventType::Select:
        pointer.SetPosition(event.Pose.Position);
        pointer.Press();
        break;
    case PointerEventType::Unselect:
        pointer.SetPosition(event.Pose.Position);
        pointer.Release();
        break;
    case PointerEventType::Move:
        pointer.SetPosition(event.Pose.Position);
        break;
    default:
        break;
    }
}

// Takes the pointer out of the live map at once, so its identifier can hover again before the last
// pass has run.
void CustomPointableCanvasModule::ForgetPointer(int identifier, bool clearSelection)
{
    const auto found = _pointerMap.find(identifier);
    if (found == _pointerMap.end())
        return;
    // Moved out before the erase, so that the pointer outlives its map entry.
    std::shared_ptr<Pointer> pointer = std::move(found->second);
    _pointerMap.erase(found);
    if (clearSelection)
        EventSystem::Current().ClearPress(pointer->EventData());
    pointer->MarkForDeletion();
    _pointersForDeletion.push_back(std::move(pointer));
}

void CustomPointableCanvasModule::UpdateModule()
{
    StandaloneInputModule::UpdateModule();
    if (!_exclusiveMode)
        return;
    const engine::ui::InputModule* current = EventSystem::Current().CurrentInputModule();
    // Another module may have been enabled since the start; it is switched off once it becomes the
    // current one.
    if (current && current != this)
        DisableOtherModules();
}

// Covers the input modules on this object only. They are gathered into a list before the first is
// disabled, so the walk over the components is finished by then, and the list is emptied so that
// no bare pointers stay behind.
void CustomPointableCanvasModule::DisableOtherModules()
{
    _inputModules.clear();
    for (const auto& component : Object().Components())
        if (auto* module = dynamic_cast<engine::ui::InputModule*>(component.get()))
            _inputModules.push_back(module);
    for (engine::ui::InputModule* module : _inputModules) {
        if (module == this || !module->Enabled())
            continue;
        engine::Log::Info("CustomPointableCanvasModule: Disabling {}.", module->TypeName());
        module->SetEnabled(false);
    }
    _inputModules.clear();
}

void CustomPointableCanvasModule::Process()
{
    ProcessMouse();
    // Leaving pointers go first, so that their releases are dispatched before the live pointers
    // press or hover anything new.
    ProcessPointers(_pointersForDeletion, /*clearAndRelease=*/true);
    ProcessPointers(_pointerMap, /*clearAndRelease=*/false);
}

template <class Collection>
void CustomPointableCanvasModule::ProcessPointers(Collection& pointers, bool clearAndRelease)
{
    const std::size_t count = pointers.size();
    if (count == 0)
        return;
    // The scratch list grows but does not shrink, so it can be longer than this pass needs.
    if (_pointersToProcessScratch.size() < count)
        _pointersToProcessScratch.resize(count);
    std::size_t at = 0;
    for (const auto& entry : pointers)
        _pointersToProcessScratch[at++] = PointerOf(entry);
    // Cleared before any handler runs, so a pointer that a handler sends for deletion waits for
    // the next pass and is not wiped with this batch.
    if (clearAndRelease)
        pointers.clear();
    // Handlers may register or unregister canvases during the pass, which changes the collections but not this
    // copy; only the first `count` entries belong to this pass.
    for (at = 0; at < count; ++at) {
        // Moving the entry out keeps the pointer alive through its handlers and leaves no hold on
        // it in the scratch list afterwards.
        const std::shared_ptr<Pointer> pointer = std::move(_pointersToProcessScratch[at]);
        ProcessPointer(*pointer, clearAndRelease);
    }
}

void CustomPointableCanvasModule::ProcessPointer(Pointer& pointer, bool forceRelease)
{
    engine::ui::PointerEventData& data = pointer.EventData();
    // Read before the dispatch, which may end the drag: the events of that frame must still report
    // it.
    const bool wasDragging = data.Dragging;
    EventSystem::PointerFrame frame = UpdateRaycasts(pointer);
    frame.Ending = forceRelease;
    frame.DragFromPressPosition = _useInitialPressPositionForDrag;
    EventSystem::Current().Dispatch(data, frame);
    // Must come before the press step, which reads the hovered selectable that this one stores.
    HandleSelectableHover(pointer, wasDragging);
    HandleSelectablePress(pointer, frame.Pressed, frame.Released || forceRelease, wasDragging);
}

// Fills the frame with the pointer's edges and, when it can still point at something, its canvas,
// position and target. The edges are taken even on the early returns, so a pointer marked for
// deletion still delivers its release.
EventSystem::PointerFrame CustomPointableCanvasModule::UpdateRaycasts(Pointer& pointer)
{
    engine::ui::PointerEventData& data = pointer.EventData();
    // Read before the edges are reset, because the reset moves the pointer on to its latest
    // target.
    const glm::vec3 point = pointer.Position();
    const Pointer::Edges edges = pointer.ReadAndResetPressedReleased();
    EventSystem::PointerFrame frame;
    frame.Pressed = edges.Pressed;
    frame.Released = edges.Released;
    frame.Point = data.Position;
    frame.WorldPoint = data.WorldPosition;

    engine::ui::Canvas* canvas = pointer.Canvas();
    if (pointer.MarkedForDeletion() || !canvas)
        return frame;
    // A point that cannot be projected leaves the pointer where it was, over nothing.
    const std::optional<glm::vec3> projected = ProjectOntoCanvas(point, canvas->Transform());
    if (!projected)
        return frame;
    frame.Canvas = canvas;
    frame.Point = canvas->WorldToCanvas(*projected);
    frame.WorldPoint = *projected;

    // The canvas is seen as from a camera a metre in front of it; what lies on the line from there through the
    // point is what the pointer is over.
    const glm::vec3 eye = canvas->Transform().Position() - canvas->Transform().Forward();
    EventSystem::RaycastAll(eye, *projected - eye, std::numeric_limits<float>::infinity(), _raycastResultCache);
    frame.Target = FindFirstRaycastWithinCanvas(*canvas);
    _raycastResultCache.clear();
    return frame;
}

engine::Object* CustomPointableCanvasModule::FindFirstRaycastWithinCanvas(const engine::ui::Canvas& canvas) const
{
    // Hits on other canvases are passed over, even when they come earlier in the list. The given
    // canvas must itself be the outermost one above the target.
    for (const EventSystem::Hit& hit : _raycastResultCache)
        if (engine::Object* target = hit.Target.Get(); target && RootCanvasOf(*target) == &canvas)
            return target;
    return nullptr;
}

// Moving straight from one selectable to another raises just the hover of the new one; the unhover
// event is raised, with a null object, when the pointer goes from a selectable to none.
void CustomPointableCanvasModule::HandleSelectableHover(Pointer& pointer, bool wasDragging)
{
    const engine::ui::PointerEventData& data = pointer.EventData();
    engine::Object* hovered = EventSystem::SelectHandlerOf(data.Target.Get());
    engine::Object* previous = pointer.HoveredSelectable();
    pointer.SetHoveredSelectable(hovered);
    const bool dragging = data.Dragging || wasDragging;
    if (hovered && hovered != previous)
        WhenSelectableHovered().Raise({pointer.Canvas(), hovered, dragging});
    else if (previous && !hovered)
        WhenSelectableUnhovered().Raise({pointer.Canvas(), nullptr, dragging});
}

void CustomPointableCanvasModule::HandleSelectablePress(Pointer& pointer, bool pressed, bool released, bool wasDragging)
{
    const engine::ui::PointerEventData& data = pointer.EventData();
    const bool dragging = data.Dragging || wasDragging;
    engine::Object* hovered = pointer.HoveredSelectable();
    // A press takes precedence: when both edges fall in one pass, only the selected event is
    // raised.
    if (pressed) {
        // A pointer marked for deletion raises no unselected event, although its last pass is
        // forced to release.
        WhenSelected().Raise({pointer.Canvas(), hovered, dragging});
    } else if (released && !pointer.MarkedForDeletion()) {
        engine::Object* selected = EventSystem::Current().SelectedObject();
        // The object is passed on only when the pointer is still over the selected one; after
        // sliding off it, listeners get null.
        WhenUnselected().Raise({pointer.Canvas(), hovered == selected ? hovered : nullptr, dragging});
    }
}

} // namespace quamel
