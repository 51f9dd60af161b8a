#pragma once

#include "Canvas/EventSystem.h"
#include "Canvas/InputModule.h"
#include "Canvas/PointerEventData.h"

#include <vector>

namespace engine::ui {

class Canvas;

/// The mouse through the main camera, for a desktop that runs without the simulated headset (the fly camera, the
/// desktop preview): the left button presses what the pointer is over. It does nothing while the window's mouse
/// plays the simulated right controller, so that no canvas hears one mouse twice, nor without a window, a main
/// camera or a free cursor (a cursor locked for mouse look points at nothing).
class StandaloneInputModule : public InputModule {
public:
    /// The mouse's pointer id in the event system, clear of the ids that pointers of the headset take.
    static constexpr int MousePointerId = -1;

    void Process() override { ProcessMouse(); }

protected:
    void OnDisabled() override;

    void ProcessMouse();
    /// Whether the mouse may act on this canvas; every canvas, unless a derived module narrows it.
    virtual bool MouseReaches(const Canvas& canvas) const;

private:
    bool MouseAvailable() const;
    EventSystem::PointerFrame AimMouse();
    void EndMouse();

    PointerEventData _mouse;
    std::vector<EventSystem::Hit> _mouseHits;
    bool _mouseLive = false;
};

} // namespace engine::ui
