#include "Gltf/SpaceConversion.h"

#include <utility>

namespace engine::gltf {

SpaceConversion::SpaceConversion(Handedness handedness)
    : _mirror(handedness == Handedness::NegateZ ? glm::vec3(1, 1, -1) : glm::vec3(-1, 1, 1))
{
}

glm::quat SpaceConversion::Rotation(glm::quat rotation) const
{
    // Mirroring a rotation keeps the component of its axis along the mirrored direction and flips the other two.
    const glm::vec3 axis = glm::vec3(rotation.x, rotation.y, rotation.z) * -_mirror;
    return {rotation.w, axis.x, axis.y, axis.z};
}

glm::mat4 SpaceConversion::Matrix(const glm::mat4& matrix) const
{
    const glm::mat4 mirror = glm::mat4(glm::vec4(_mirror.x, 0, 0, 0), glm::vec4(0, _mirror.y, 0, 0),
                                       glm::vec4(0, 0, _mirror.z, 0), glm::vec4(0, 0, 0, 1));
    return mirror * matrix * mirror;
}

void SpaceConversion::TurnWinding(std::vector<std::uint32_t>& triangles)
{
    for (std::size_t i = 0; i + 2 < triangles.size(); i += 3)
        std::swap(triangles[i + 1], triangles[i + 2]);
}

} // namespace engine::gltf
