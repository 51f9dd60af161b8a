/*
 * Turns a controller's pose and trigger into pointer events on the canvas that its ray meets. Each
 * update either aims, free to change canvas, or, while a select is held, stays with the canvas
 * where it began, and then draws the line. The canvas, last point and selecting flag carry over
 * between frames, and every event goes out through `Raise`, which does nothing when no canvas is
 * held.
 */
#include "Canvas/ControllerRayPointer.h"

#include "Canvas/KeyboardPanel.h"
#include "Render/Layers.h"
#include "Render/LineRenderer.h"
#include "Render/Material.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/XrDevice.h"

namespace engine::ui {
namespace {

/// Pointer ids of the controllers, clear of those that other pointers (the mouse, hands) take.
constexpr int FirstControllerPointerId = 100;

} // namespace

int ControllerRayPointer::PointerId() const
{
    // One id per hand: a hand whose enum value is 1 gets 101.
    return FirstControllerPointerId + static_cast<int>(Hand);
}

void ControllerRayPointer::OnCreated()
{
    // Where rays point at panels, the system keyboard is a panel of keys that they press.
    KeyboardPanel::Attach();
    // The line has a child object of its own, so that the overlay layer is set on that and not on
    // the pointer's object.
    auto& ray = Object().World().Create("Ray", &Object().Transform);
    ray.SetLayer(Layers::Overlay);
    auto& line = ray.AddComponent<engine::LineRenderer>();
    line.CastShadows = ShadowCasting::Off;
    line.ReceiveShadows = false;
    // Blended, so that the ray fades towards its far end over what lies behind it.
    if (const auto material = line.SharedMaterial()) {
        material->SetFloat("_Surface", 1);
        material->SetFloat("_SrcBlend", RenderState::BlendSrcAlpha);
        material->SetFloat("_DstBlend", RenderState::BlendOneMinusSrcAlpha);
        material->SetFloat("_ZWrite", 0);
        material->SetRenderQueue(RenderState::QueueTransparent);
    }
    // Hidden until an update finds the controller tracked and `ShowLine` turns it on.
    line.SetEnabled(false);
    _line = &line;
}

void ControllerRayPointer::OnUpdate()
{
    const XrDevice* device = XrDevice::Current();
    const bool tracked = device && device->Controller(Hand).Active && device->Controller(Hand).AimTracked;
    if (!tracked) {
        Stop();
        return;
    }

    const bool trigger = device->Controller(Hand).Pressed(XrButton::Trigger);
    const bool wentDown = trigger && !_triggerHeld;
    const bool wentUp = !trigger && _triggerHeld;
    // Remembered even when the ray is on no canvas, so a trigger pulled in empty space and then
    // swept onto a panel makes no new edge and selects nothing.
    _triggerHeld = trigger;

    const Ray ray{Transform().Position(), Transform().Forward(), Transform().Rotation()};
    if (_selecting)
        HoldOn(ray, wentUp);
    else
        Aim(ray, wentDown);
    ShowLine(ray);
}

void ControllerRayPointer::OnDisabled()
{
    Stop();
}

void ControllerRayPointer::Stop()
{
    // Harmless to repeat each untracked frame: once the canvas is let go, no further event is
    // raised.
    Leave();
    _hit.reset();
    _triggerHeld = false;
    if (engine::LineRenderer* line = _line.Get())
        line->SetEnabled(false);
}

void ControllerRayPointer::Aim(const Ray& ray, bool triggerWentDown)
{
    std::optional<PointableCanvas::Hit> hit = PointableCanvas::Raycast(ray.Origin, ray.Direction, MaxDistance);
    PointableCanvas* onto = hit ? hit->Canvas.Get() : nullptr;
    // Must run before `_point` moves on, so that the old canvas hears of the leaving at the last
    // point it was given.
    if (onto != _canvas.Get())
        Leave();
    _hit = std::move(hit);
    if (!onto)
        return;
    _point = _hit->WorldPoint;
    // Still set only if the ray stayed on the same canvas; otherwise `Leave` has emptied it and
    // this is an arrival.
    if (_canvas) {
        Raise(PointerEventType::Move, ray);
    } else {
        _canvas = onto;
        Raise(PointerEventType::Hover, ray);
    }
    // Comes after the hover or move, so a canvas reached and pressed in one frame gets hover first
    // and then select.
    if (triggerWentDown) {
        Raise(PointerEventType::Select, ray);
        _selecting = true;
    }
}

void ControllerRayPointer::HoldOn(const Ray& ray, bool triggerWentUp)
{
    PointableCanvas* canvas = _canvas.Get();
    // The canvas was destroyed or switched off during the select. Passing false to `Aim` keeps the
    // trigger that is still held from selecting whatever lies behind.
    if (!canvas || !canvas->IsActiveAndEnabled()) {
        Leave();
        Aim(ray, false);
        return;
    }
    _hit = canvas->RaycastPlane(ray.Origin, ray.Direction, MaxDistance, /*insideRect=*/false);
    // Aimed away from the plane, the pointer stays where it last met it.
    if (_hit)
        _point = _hit->WorldPoint;
    if (!triggerWentUp) {
        Raise(PointerEventType::Move, ray);
        return;
    }
    Raise(PointerEventType::Unselect, ray);
    // Cleared before aiming again: if the ray ended the drag beyond the edge, `Leave` then raises
    // unhover, where a set flag would make it cancel.
    _selecting = false;
    Aim(ray, false);
}

void ControllerRayPointer::Leave()
{
    // Reads the flag before it is cleared below, as it decides which event goes out.
    if (_canvas)
        Raise(_selecting ? PointerEventType::Cancel : PointerEventType::Unhover, {});
    _canvas.Reset();
    _selecting = false;
}

void ControllerRayPointer::Raise(PointerEventType type, const Ray& ray)
{
    PointableCanvas* canvas = _canvas.Get();
    if (!canvas)
        return;
    // Leaving events come with an empty ray, so they repeat the last real rotation.
    if (type != PointerEventType::Unhover && type != PointerEventType::Cancel)
        _facing = ray.Rotation;
    canvas->RaisePointerEvent({PointerId(), type, {_point, _facing}});
}

void ControllerRayPointer::ShowLine(const Ray& ray)
{
    engine::LineRenderer* line = _line.Get();
    if (!line)
        return;
    const glm::vec3 end = _hit ? _hit->WorldPoint : ray.Origin + ray.Direction * DefaultLength;
    // Into the line's own list, which keeps its storage from frame to frame.
    line->Positions.assign({ray.Origin, end});
    line->StartWidth = line->EndWidth = Width;
    line->StartColor = NearColor;
    line->EndColor = FarColor;
    line->SetEnabled(true);
}

} // namespace engine::ui
