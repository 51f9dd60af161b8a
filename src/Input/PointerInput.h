#pragma once

#include "Scene/World.h"

namespace engine::ui {
class Canvas;
class PointableCanvas;
} // namespace engine::ui

namespace quamel {

class CustomPointableCanvasModule;

/// Makes a world-space canvas answer the controller rays (and, on a desktop without the simulated headset, the
/// mouse): adds a `PointableCanvas` and a `CustomPointableCanvasBridge` to the canvas's own object, each only when
/// it is missing. Call it once the canvas component is on its object, while building a scene or later; the bridge
/// registers the canvas with the scene's module a frame after it starts. Keep the canvas's object active while
/// the panel is hidden (hide it with a group instead): a deactivated object unregisters the canvas for good. A
/// scene needs `BuildEventSystem` once for any of this to work.
engine::ui::PointableCanvas& MakeCanvasPointable(engine::ui::Canvas& canvas);

/// Builds the scene's "EventSystem" object with the pointer input module on it, which also takes in the system
/// keyboard's panels of keys as they show. One a scene.
CustomPointableCanvasModule& BuildEventSystem(engine::World& world);

} // namespace quamel
