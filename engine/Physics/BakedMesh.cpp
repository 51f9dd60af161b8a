/*
 * Checks a collision mesh, builds Bullet's triangle tree over it and answers queries about its
 * triangles. Bake validates first, and the queries rely on that: stored indices are known to lie
 * within the positions. Bullet gets pointers into the stored vectors, not copies, so the source
 * must stay unchanged and in place as long as the tree exists.
 */
#include "Physics/BakedMesh.h"

#include "Physics/BakedMeshData.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <stdexcept>

namespace engine {

namespace {

// Bullet counts triangles and vertices in ints.
constexpr std::size_t MaxElements = static_cast<std::size_t>(std::numeric_limits<int>::max());

// Throws on the first fault found. A mesh with no indices passes, but one with indices and no
// positions fails, as even index 0 is past the end.
void Validate(const CollisionMesh& mesh)
{
    if (mesh.Indices.size() % 3 != 0)
        throw std::invalid_argument(
            fmt::format("collision mesh has {} indices, not a multiple of three", mesh.Indices.size()));
    if (mesh.Positions.size() > MaxElements || mesh.Indices.size() > MaxElements)
        throw std::invalid_argument("collision mesh is too large");
    if (!mesh.TextureCoords.empty() && mesh.TextureCoords.size() != mesh.Positions.size())
        throw std::invalid_argument(fmt::format("collision mesh has {} texture coordinates for {} positions",
                                                mesh.TextureCoords.size(), mesh.Positions.size()));
    for (std::size_t i = 0; i < mesh.Positions.size(); ++i) {
        const glm::vec3 p = mesh.Positions[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            throw std::invalid_argument(fmt::format("collision mesh position {} is not finite", i));
    }
    for (std::size_t i = 0; i < mesh.Indices.size(); ++i)
        if (mesh.Indices[i] >= mesh.Positions.size())
            throw std::invalid_argument(fmt::format("collision mesh index {} is {}, past its {} positions", i,
                                                    mesh.Indices[i], mesh.Positions.size()));
}

} // namespace

namespace detail {
// Defined here, where the Bullet types are complete, because the unique pointers need that to
// delete them.
BakedMeshData::BakedMeshData() = default;
BakedMeshData::~BakedMeshData() = default;
} // namespace detail

BakedMesh::BakedMesh()
    : _data(std::make_unique<detail::BakedMeshData>())
{
}

BakedMesh::~BakedMesh() = default;

std::shared_ptr<const BakedMesh> BakedMesh::Bake(CollisionMesh mesh)
{
    Validate(mesh);
    // The constructor is private, so make_shared cannot reach it.
    std::shared_ptr<BakedMesh> baked(new BakedMesh());
    detail::BakedMeshData& data = *baked->_data;
    // Moved to its final place before the tree is built, since the pointers taken below must stay
    // valid for the life of the baked mesh.
    data.Source = std::move(mesh);
    CollisionMesh& source = data.Source;
    // Without triangles no tree is made, so users of the data must expect a null Tree.
    if (source.Indices.empty())
        return baked;

    // A Bullet built with double-precision scalars stops here instead of reading the floats at the
    // wrong size.
    static_assert(sizeof(glm::vec3) == 3 * sizeof(btScalar), "positions are handed to the tree as they are");
    // The tree reads the indices as ints; they are below INT_MAX, so each reads as the same number.
    data.Triangles = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(source.Indices.size() / 3), reinterpret_cast<int*>(source.Indices.data()),
        static_cast<int>(3 * sizeof(std::uint32_t)), static_cast<int>(source.Positions.size()),
        reinterpret_cast<btScalar*>(source.Positions.data()), static_cast<int>(sizeof(glm::vec3)));
    const bool quantized = true;
    data.Tree = std::make_unique<btBvhTriangleMeshShape>(data.Triangles.get(), quantized);
    return baked;
}

std::size_t BakedMesh::TriangleCount() const
{
    return _data->Source.Indices.size() / 3;
}

bool BakedMesh::HasTextureCoords() const
{
    return !_data->Source.TextureCoords.empty();
}

std::array<glm::vec3, 3> BakedMesh::Corners(std::size_t triangle) const
{
    const CollisionMesh& source = _data->Source;
    const std::size_t first = triangle * 3;
    // With 6 indices, triangle 1 starts at 3 and ends at 6, which fits; triangle 2 would end at 9
    // and throws.
    if (first + 3 > source.Indices.size())
        throw std::out_of_range("triangle past the collision mesh");
    return {source.Positions[source.Indices[first]], source.Positions[source.Indices[first + 1]],
            source.Positions[source.Indices[first + 2]]};
}

glm::vec2 BakedMesh::TextureCoordAt(std::size_t triangle, glm::vec3 barycentric) const
{
    const CollisionMesh& source = _data->Source;
    const std::size_t first = triangle * 3;
    // Unlike Corners, a triangle past the end gives zero here rather than an exception.
    if (source.TextureCoords.empty() || first + 3 > source.Indices.size())
        return glm::vec2(0);
    // Each corner's coordinate counts by its weight: weights (0.5, 0.5, 0) give the midpoint
    // between the first two. The weights are used as given, not normalised.
    return source.TextureCoords[source.Indices[first]] * barycentric.x
           + source.TextureCoords[source.Indices[first + 1]] * barycentric.y
           + source.TextureCoords[source.Indices[first + 2]] * barycentric.z;
}

} // namespace engine
