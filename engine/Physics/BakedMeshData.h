#pragma once

#include "Physics/CollisionMesh.h"

#include <memory>

class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;

namespace engine::detail {

/// What a baked mesh holds: the source triangles, which the tree points into, and the tree. `Tree` is empty
/// for a mesh without triangles.
struct BakedMeshData {
    CollisionMesh Source;
    std::unique_ptr<btTriangleIndexVertexArray> Triangles;
    std::unique_ptr<btBvhTriangleMeshShape> Tree;

    BakedMeshData();
    ~BakedMeshData();
};

} // namespace engine::detail
