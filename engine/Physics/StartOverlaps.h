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
/// triangles it is inside. A sweep passes through these, so that a body in a floor slides along the floor's
/// plane instead of catching on the edges of the floor's next triangles.
class StartOverlaps {
public:
    void Find(btCollisionWorld& world, const btConvexShape& shape, const btTransform& start, int layerMask,
              QueryTriggers triggers);

    bool IgnoresWhole(const btCollisionObject* object) const;
    /// Whether a mesh triangle lies in a plane that the shape started inside, on the same collider.
    bool IgnoresTriangle(const btCollisionObject* object, int triangle) const;

private:
    struct Plane {
        const btCollisionObject* Object = nullptr;
        glm::vec3 Normal{0};
        float Offset = 0;
    };

    std::vector<const btCollisionObject*> _whole;
    std::vector<Plane> _planes;

    friend struct OverlapCollector;
};

} // namespace engine::detail
