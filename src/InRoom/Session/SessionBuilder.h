#pragma once

namespace engine {
class World;
} // namespace engine

namespace quamel {

/// What a room's scene needs to join: the room session with its packet components, the connecting overlay, the
/// participants' manager and, until the room's world brings its own, a screen for the host's desktop in front of
/// the spawn.
void BuildRoomSession(engine::World& world);

} // namespace quamel
