#pragma once

#include "Scene/World.h"

namespace quamel {

class HomeMenu;

/// Puts the Home menu together in the scene being built: one canvas "HomeMenu" under the brand line, with the
/// panels "MainPanel", "RoomsPanel" and "FriendsPanel" and the controls that `HomeMenu` looks for by name in them,
/// then the menu itself on the canvas. It starts hidden; a thumbstick click (M in the window) opens it.
HomeMenu& BuildHomeMenu(engine::World& world);

} // namespace quamel
