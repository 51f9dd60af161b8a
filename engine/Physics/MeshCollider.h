#pragma once

#include "Physics/BakedMesh.h"
#include "Physics/Collider.h"

#include <memory>

namespace engine {

/// A non-convex triangle mesh, hit on both faces of every triangle, scaled by its transform (unevenly too).
/// Without a mesh it hits nothing. Bake the mesh once and share it: `BakedMesh::Bake` on the main thread for a
/// small one, `Physics::BakeAsync` on a worker for a world's.
class MeshCollider final : public Collider {
public:
    std::shared_ptr<const BakedMesh> Mesh;

    ColliderShape ScaledShape(glm::vec3 scale) const override;
};

} // namespace engine
