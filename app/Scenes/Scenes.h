#pragma once

#include "Scene/World.h"

namespace quamel::app {

/// The scene the process opens with: it holds the boot object and nothing else.
inline constexpr const char* FirstScene = "Boot";

/// Registers Boot, Home and InRoom with the world.
void RegisterScenes(engine::World& world);

} // namespace quamel::app
