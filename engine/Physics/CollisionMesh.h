#pragma once

#include <cstdint>
#include <glm/glm.hpp>
#include <vector>

namespace engine {

/// The triangles a mesh collider is made of, in the mesh's own space: three indices a triangle, into
/// `Positions`. `TextureCoords` is either empty or holds one coordinate for each position; with it, a ray hit
/// reports where on the texture it landed.
struct CollisionMesh {
    std::vector<glm::vec3> Positions;
    std::vector<std::uint32_t> Indices;
    std::vector<glm::vec2> TextureCoords;
};

} // namespace engine
