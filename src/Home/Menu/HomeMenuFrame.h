#pragma once

#include "Scene/World.h"

#include <glm/vec2.hpp>

namespace quamel {

class HomeMenu;

/// The menu's canvas, in canvas units and metres to the unit: what else in Home keeps clear of it.
inline constexpr glm::vec2 HomeMenuCanvasSize{600, 600};
inline constexpr float HomeMenuCanvasScale = 0.0015F;

/// Puts the Home menu together in the scene being built: one canvas "HomeMenu" under the brand line, with the
/// panels "MainPanel", "RoomsPanel" and "FriendsPanel" and the controls that `HomeMenu` looks for by name in them,
/// then the menu itself on the canvas. It starts hidden; a thumbstick click (M in the window) opens it.
HomeMenu& BuildHomeMenu(engine::World& world);

} // namespace quamel
