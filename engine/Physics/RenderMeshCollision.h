#pragma once

#include "Physics/CollisionMesh.h"
#include "Render/Mesh.h"

namespace engine {

/// The triangles of a drawn mesh as collision data: its positions, every index of every submesh, and its first
/// texture coordinates when it has one for each position.
CollisionMesh ToCollisionMesh(const Mesh& mesh);

} // namespace engine
