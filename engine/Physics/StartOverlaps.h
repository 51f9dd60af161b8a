#pragma once

#include "Physics/Physics.h"

#include <glm/glm.hpp>
#include <vector>

class btCollisionObject;
class btCollisionWorld;
class btConvexShape;
class btTransform;

namespace engine::detail {

/// What a swept shape already overlaps where it starts: primitives whole, and on meshes the planes of the
/// triangles it is inside. A sweep passes through these while it moves along them or out of them, so that a body
/// in a floor slides along the floor's plane instead of catching on the edges of the floor's next triangles; one
/// that heads deeper into them is stopped where it stands, so that it never walks on through a wall it leans in.
class StartOverlaps {
public:
    /// Something the shape starts in: where, and the way out of it (towards the shape).
    struct Overlap {
        const btCollisionObject* Object = nullptr;
        int Triangle = -1;
        glm::vec3 Point{0};
        glm::vec3 Normal{0};
        /// A mesh triangle's plane: `Normal` dotted with any point on it.
        float Offset = 0;
        /// How far apart the shapes are at the deepest contact found so far: negative, as they overlap.
        float Distance = 0;
    };

    void Find(btCollisionWorld& world, const btConvexShape& shape, const btTransform& start, int layerMask,
              QueryTriggers triggers);

    /// The overlap that a move along `direction` would go deeper into, most head-on first; none when the move
    /// runs along or out of everything the shape is in.
    const Overlap* Blocking(glm::vec3 direction) const;

    bool IgnoresWhole(const btCollisionObject* object) const;
    /// Whether a mesh triangle lies in a plane that the shape started inside, on the same collider.
    bool IgnoresTriangle(const btCollisionObject* object, int triangle) const;

private:
    friend struct OverlapCollector;

    std::vector<Overlap> _whole;
    std::vector<Overlap> _planes;
    glm::vec3 _centre{0};
};

} // namespace engine::detail
