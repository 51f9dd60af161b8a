#pragma once

#include "Gltf/GltfImporter.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <vector>

namespace engine::gltf {

/// The one place where the file's right-handed space and top-down texture coordinates become the engine's: one axis
/// is mirrored, so directions and points flip it, rotations and matrices are mirrored on both sides, a tangent's
/// handedness turns, and so does every triangle's winding.
class SpaceConversion {
public:
    explicit SpaceConversion(Handedness handedness);

    /// Points, directions, normals and morph deltas.
    glm::vec3 Vector(glm::vec3 value) const { return value * _mirror; }
    glm::vec4 Tangent(glm::vec4 tangent) const { return {glm::vec3(tangent) * _mirror, -tangent.w}; }
    glm::quat Rotation(glm::quat rotation) const;
    glm::mat4 Matrix(const glm::mat4& matrix) const;
    /// glTF's v runs down the picture, the engine's up.
    static glm::vec2 Uv(glm::vec2 uv) { return {uv.x, 1.0F - uv.y}; }
    /// Swaps two corners of every triangle.
    static void TurnWinding(std::vector<std::uint32_t>& triangles);

private:
    glm::vec3 _mirror;
};

} // namespace engine::gltf
