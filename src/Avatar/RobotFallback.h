#pragma once

#include <glm/glm.hpp>

namespace engine {
class Object;
} // namespace engine

namespace quamel {

/// The avatar that is always there: a robot of primitive shapes, in four unlit colours, standing on its root's
/// y = 0 and facing +z, 2 m to the antenna's tip. It stands in for any avatar that cannot be loaded, and holds a
/// user's place until their avatar arrives.
struct RobotFallback {
    static constexpr const char* RootName = "RobotAvatar";

    /// Builds the robot under `parent` (at its local origin), or at the world's origin without one. Layers are left
    /// at the default; the caller puts the robot where it belongs.
    static engine::Object& Build(engine::Object* parent);
};

} // namespace quamel
