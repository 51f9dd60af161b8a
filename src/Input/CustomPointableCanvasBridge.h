#pragma once

#include "Canvas/PointableCanvas.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "Scene/Component.h"

namespace quamel {

/// Registers the pointable canvas on its own object with the scene's pointer input module, a frame after it starts
/// (so that a module built into the same scene is there by then), and unregisters it when disabled. It registers
/// only from its start: a canvas whose object is deactivated and activated again stays unregistered, so panels that
/// hide themselves keep their objects active. Without a pointable canvas on its object it does nothing.
class CustomPointableCanvasBridge : public engine::Component {
public:
    bool Registered() const { return _registered; }

protected:
    void OnStart() override;
    void OnDisabled() override;

private:
    engine::Task<> RegisterNextFrame();

    engine::Ref<engine::ui::PointableCanvas> _pointableCanvas;
    bool _registered = false;
};

} // namespace quamel
