#pragma once

#include "Scene/World.h"

namespace quamel {

/// The room that stands in while no world is loaded: a floor, four walls, a few pieces of furniture and a sun,
/// under "ProceduralRoom" so that whoever loads a world can hide it. Half as wide as it is, for the rig's clamp.
inline constexpr float ProceduralRoomHalfSize = 4;

engine::Object& BuildProceduralRoom(engine::World& world);

} // namespace quamel
