#pragma once

#include "Physics/CollisionMesh.h"

#include <array>
#include <cstddef>
#include <memory>

namespace engine {

namespace detail {
struct BakedMeshData;
}

/// A collision mesh with its bounding-volume tree built: what a `MeshCollider` casts against. Baking a large
/// mesh takes long (about 150 ms for 200k triangles), so worlds bake on a worker (`Physics::BakeAsync`). A baked
/// mesh never changes; any number of colliders, scaled as they like, share one.
class BakedMesh {
public:
    /// Builds the tree on the calling thread, which may be any. Throws `std::invalid_argument`, naming the fault,
    /// for an index past the positions, an index count that is not a multiple of three, a non-finite position or
    /// texture coordinates that do not match the positions one for one. A mesh without triangles is valid and
    /// is never hit.
    static std::shared_ptr<const BakedMesh> Bake(CollisionMesh mesh);

    ~BakedMesh();
    BakedMesh(const BakedMesh&) = delete;
    BakedMesh& operator=(const BakedMesh&) = delete;

    std::size_t TriangleCount() const;
    bool HasTextureCoords() const;
    /// The three corners of a triangle, in the mesh's own space.
    std::array<glm::vec3, 3> Corners(std::size_t triangle) const;
    /// The texture coordinate at barycentric weights over a triangle's corners; zero without coordinates.
    glm::vec2 TextureCoordAt(std::size_t triangle, glm::vec3 barycentric) const;

    detail::BakedMeshData& Data() const { return *_data; }

private:
    BakedMesh();
    std::unique_ptr<detail::BakedMeshData> _data;
};

} // namespace engine
