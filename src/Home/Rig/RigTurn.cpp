#include "Home/Rig/RigTurn.h"

#include "Scene/Transform.h"

#include <cmath>

namespace quamel {

float RigTurn::SignedYaw(glm::vec3 from, glm::vec3 to)
{
    const glm::vec3 f = glm::normalize(Flat(from));
    const glm::vec3 t = glm::normalize(Flat(to));
    return glm::degrees(std::atan2(f.z * t.x - f.x * t.z, glm::dot(f, t)));
}

void RigTurn::AboutHead(engine::Transform& rig, glm::vec3 head, float degrees)
{
    const glm::vec3 pivot{head.x, rig.Position().y, head.z};
    const glm::quat turn = engine::Rotation::Yaw(degrees);
    rig.SetPositionAndRotation(pivot + turn * (rig.Position() - pivot), turn * rig.Rotation());
}

} // namespace quamel
