/*
 * Turns and places the rig so that the head, which rides on it, ends up where the caller wants it.
 */
#include "Home/Rig/RigTurn.h"

#include "Scene/Transform.h"

#include <cmath>

namespace quamel {

float RigTurn::SignedYaw(glm::vec3 from, glm::vec3 to)
{
    const glm::vec3 f = glm::normalize(Flat(from));
    const glm::vec3 t = glm::normalize(Flat(to));
    // From +z to +x the first argument is 1 and the second 0, which gives +90 degrees.
    return glm::degrees(std::atan2(f.z * t.x - f.x * t.z, glm::dot(f, t)));
}

void RigTurn::AboutHead(engine::Transform& rig, glm::vec3 head, float degrees)
{
    // A pivot at the rig's own height leaves that height unchanged.
    const glm::vec3 pivot{head.x, rig.Position().y, head.z};
    const glm::quat turn = engine::Rotation::Yaw(degrees);
    rig.SetPositionAndRotation(pivot + turn * (rig.Position() - pivot), turn * rig.Rotation());
}

RigTurn::Placement RigTurn::HeadOver(engine::Transform& rig, const engine::Transform* head, glm::vec3 target,
                                     float yawDegrees)
{
    if (head == &rig)
        head = nullptr;
    Placement placement;
    if (head)
        placement.HeadYaw = engine::Rotation::YawOf(rig.InverseTransformDirection(head->Forward()));
    // The rotation must come before the offset is measured, because turning the rig swings the
    // head around its origin. For a wanted yaw of 90 and a head yaw of 20, the rig gets 70.
    rig.SetRotation(engine::Rotation::Yaw(yawDegrees - placement.HeadYaw));
    if (head)
        placement.Offset = Flat(head->Position() - rig.Position());
    rig.SetPosition({target.x - placement.Offset.x, target.y, target.z - placement.Offset.z});
    return placement;
}

} // namespace quamel
