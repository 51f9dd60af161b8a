/*
 * Feeds the mouse to the event system as one pointer. Each `Process` checks that the mouse is
 * usable, aims a ray through the main camera, works out the press and release, and dispatches the
 * frame. When the mouse stops being usable or the module is disabled, `EndMouse` ends the pointer.
 */
#include "Canvas/StandaloneInputModule.h"

#include "Canvas/Canvas.h"
#include "Render/Camera.h"
#include "Xr/DesktopInput.h"

namespace engine::ui {

void StandaloneInputModule::OnDisabled()
{
    EndMouse();
    InputModule::OnDisabled();
}

bool StandaloneInputModule::MouseReaches(const Canvas&) const
{
    return true;
}

bool StandaloneInputModule::MouseAvailable() const
{
    const glm::vec2 window = DesktopInput::WindowSize();
    return window.x > 0 && window.y > 0 && !DesktopInput::SimulatesHeadset() && !DesktopInput::CursorLocked()
           && Camera::Main();
}

void StandaloneInputModule::ProcessMouse()
{
    if (!MouseAvailable()) {
        EndMouse();
        return;
    }
    _mouse.PointerId = MousePointerId;
    EventSystem::PointerFrame frame = AimMouse();
    // A click quicker than a frame went down and up again since the last one: it presses and releases at once.
    const bool held = DesktopInput::Held(DesktopInput::MouseButton::Left);
    // Worked out before `Released`, which reads it. For a quick click both come out true in one
    // frame; for a longer one, `Released` waits until the button is no longer held.
    frame.Pressed = !_mouse.Pressing && DesktopInput::Pressed(DesktopInput::MouseButton::Left);
    frame.Released = (_mouse.Pressing || frame.Pressed) && !held;
    _mouseLive = true;
    EventSystem::Current().Dispatch(_mouse, frame);
}

EventSystem::PointerFrame StandaloneInputModule::AimMouse()
{
    // Needs a main camera, which `MouseAvailable` has checked before this is called.
    const Camera& camera = *Camera::Main();
    const Camera::Ray ray = camera.ScreenPointToRay(DesktopInput::PointerPosition(), DesktopInput::WindowSize());
    EventSystem::RaycastAll(ray.Origin, ray.Direction, camera.FarClip, _mouseHits);
    const EventSystem::Hit* hit = nullptr;
    // Takes the first hit, in the order `RaycastAll` gives, whose canvas still exists and accepts
    // the mouse.
    for (const EventSystem::Hit& candidate : _mouseHits)
        if (candidate.Canvas && MouseReaches(*candidate.Canvas)) {
            hit = &candidate;
            break;
        }

    EventSystem::PointerFrame frame;
    // With nothing hit, the pointer stays at its last position.
    frame.Point = _mouse.Position;
    frame.WorldPoint = _mouse.WorldPosition;
    frame.Target = hit ? hit->Target.Get() : nullptr;
    // A press keeps to the plane of its canvas, so that a drag goes on past the edge of the panel.
    if (Canvas* pressed = _mouse.Pressing ? _mouse.Canvas.Get() : nullptr) {
        if (const auto plane = pressed->RaycastPlane(ray.Origin, ray.Direction, camera.FarClip, /*insideRect=*/false)) {
            frame.Point = plane->Point;
            frame.WorldPoint = plane->WorldPoint;
        }
    } else if (hit) {
        frame.Canvas = hit->Canvas.Get();
        frame.Point = hit->Point;
        frame.WorldPoint = hit->WorldPoint;
    }
    // Cleared last, since `hit` points into this list.
    _mouseHits.clear();
    return frame;
}

void StandaloneInputModule::EndMouse()
{
    // Ends only a pointer that has been dispatched since the last end, so repeated calls while the
    // mouse is unavailable do nothing more.
    if (_mouseLive)
        EventSystem::Current().End(_mouse);
    _mouseLive = false;
}

} // namespace engine::ui
