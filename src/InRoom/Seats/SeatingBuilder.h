#pragma once

namespace engine {
class Object;
class World;
} // namespace engine

namespace quamel {

/// Puts the sit controller and the seat interactor on the room session's object, where the session wires them,
/// and points them at each other and at the rig that a seat moves. Called after the session is built.
void BuildSeating(engine::World& world, engine::Object& rig);

} // namespace quamel
