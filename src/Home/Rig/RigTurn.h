#pragma once

#include <glm/glm.hpp>

namespace engine {
class Transform;
}

namespace quamel {

/// Turning the rig so that the user looks elsewhere, the same way wherever it is done: about the vertical line
/// through the head, so that the head keeps its place on the floor.
struct RigTurn {
    /// The direction without its height.
    static glm::vec3 Flat(glm::vec3 v) { return {v.x, 0, v.z}; }
    /// Degrees from one horizontal direction to another about world up; clockwise seen from above (+z towards +x)
    /// is positive. Neither may be zero.
    static float SignedYaw(glm::vec3 from, glm::vec3 to);
    /// Turns the rig by that many degrees about the vertical through the head.
    static void AboutHead(engine::Transform& rig, glm::vec3 head, float degrees);

    /// What a placement found, for its log line: the head's offset from the rig on the floor, and its yaw in the rig.
    struct Placement {
        glm::vec3 Offset{0};
        float HeadYaw = 0;
    };
    /// Turns the rig so that the head faces `yawDegrees` and moves it so that the head stands over `target`, the
    /// rig's floor at the target's height. Without a head (none, or the rig itself) the rig is placed.
    static Placement HeadOver(engine::Transform& rig, const engine::Transform* head, glm::vec3 target,
                              float yawDegrees);
};

} // namespace quamel
