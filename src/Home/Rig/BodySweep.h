#pragma once

#include <glm/glm.hpp>

namespace quamel {

/// Walking a standing body through the world, the same for the headset rig and the desktop preview: a capsule
/// swept along the step stops a little short of what it meets and slides along it for the rest.
struct BodySweep {
    static constexpr float Radius = 0.25F;
    /// The body stops this far short of what it meets, so that the next sweep does not start inside it.
    static constexpr float SkinWidth = 0.05F;

    /// The capsule between the centres `top` and `bottom` moved by `delta`: how far it may go. With `level` the
    /// slide keeps to the horizontal. The slide is swept as well, so that a corner holds the body instead of letting
    /// it through the second wall.
    static glm::vec3 Move(glm::vec3 top, glm::vec3 bottom, glm::vec3 delta, bool level);
};

} // namespace quamel
