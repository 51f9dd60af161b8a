/*
 * Builds the meshes and colliders that the physics tests share. The mesh builders return plain
 * vertex and index lists, which a test bakes before giving them to `Mesh`. `Box` and `Mesh` both
 * go through `Place`, then set their shape on the new component and return a reference, so a test
 * can go on to move or alter it.
 */
#include "PhysicsFixture.h"

namespace testing_support {

engine::CollisionMesh QuadMesh()
{
    engine::CollisionMesh mesh;
    mesh.Positions = {{-0.5F, -0.5F, 0}, {0.5F, -0.5F, 0}, {0.5F, 0.5F, 0}, {-0.5F, 0.5F, 0}};
    mesh.TextureCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Clockwise seen from -z, the front in a left-handed space.
    mesh.Indices = {0, 2, 1, 0, 3, 2};
    return mesh;
}

// `cells` must be above zero, since it divides. With 2 cells over 4 m the vertices lie at -2, 0
// and 2 on each axis. No texture coordinates are filled in.
engine::CollisionMesh GridMesh(int cells, float size, float (*height)(float x, float z))
{
    engine::CollisionMesh mesh;
    const int side = cells + 1;
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            const float x = (static_cast<float>(column) / static_cast<float>(cells) - 0.5F) * size;
            const float z = (static_cast<float>(row) / static_cast<float>(cells) - 0.5F) * size;
            mesh.Positions.emplace_back(x, height(x, z), z);
        }
    for (int row = 0; row < cells; ++row)
        for (int column = 0; column < cells; ++column) {
            // Vertices are stored row by row, `side` to a row. With 2 cells, row 1, column 0 gives
            // corner 3 and above 6, so triangles 3, 6, 4 and 4, 6, 7.
            const auto corner = static_cast<std::uint32_t>(row * side + column);
            const auto above = corner + static_cast<std::uint32_t>(side);
            mesh.Indices.insert(mesh.Indices.end(), {corner, above, corner + 1, corner + 1, above, above + 1});
        }
    return mesh;
}

engine::CollisionMesh CubeMesh()
{
    engine::CollisionMesh mesh;
    // The bits of the index choose the signs of x, y and z: corner 5 is (0.5, -0.5, 0.5).
    for (int i = 0; i < 8; ++i)
        mesh.Positions.emplace_back((i & 1) ? 0.5F : -0.5F, (i & 2) ? 0.5F : -0.5F, (i & 4) ? 0.5F : -0.5F);
    mesh.Indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                    2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return mesh;
}

engine::BoxCollider& PhysicsFixture::Box(glm::vec3 position, glm::vec3 size)
{
    auto& box = Place<engine::BoxCollider>(position, "box");
    box.Size = size;
    return box;
}

engine::MeshCollider& PhysicsFixture::Mesh(glm::vec3 position, std::shared_ptr<const engine::BakedMesh> mesh)
{
    auto& collider = Place<engine::MeshCollider>(position, "mesh");
    collider.Mesh = std::move(mesh);
    return collider;
}

std::optional<engine::RaycastHit> PhysicsFixture::Ray(glm::vec3 origin, glm::vec3 direction, float distance)
{
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(origin, direction, distance, engine::Physics::AllLayers, hit))
        return std::nullopt;
    return hit;
}

} // namespace testing_support
