/*
 * Builds collision data from a drawn mesh, leaving the texture coordinates empty unless there is
 * one for each position.
 */
#include "Physics/RenderMeshCollision.h"

namespace engine {

CollisionMesh ToCollisionMesh(const Mesh& mesh)
{
    CollisionMesh collision{mesh.Positions, mesh.Indices, {}};
    if (mesh.Uv0.size() == mesh.Positions.size())
        collision.TextureCoords = mesh.Uv0;
    return collision;
}

} // namespace engine
