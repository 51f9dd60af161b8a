/*
 * Works out how far a standing capsule may move in one step, without moving anything itself. Move
 * sweeps the whole step, and when something is in the way it turns the rest into a slide along
 * that surface and sweeps this too. The caller adds the returned offset to the body.
 */
#include "Home/Rig/BodySweep.h"

#include "Physics/Physics.h"

#include <algorithm>
#include <limits>

namespace quamel {

namespace {

// Shorter steps count as none, which also keeps the divisions by length away from zero.
constexpr float ShortestStep = 1e-4F;
constexpr float HorizontalNormalEpsilon = 1e-6F;

/// How far the capsule gets along `delta` before it meets something, short by the skin; the hit when it does.
float Reach(glm::vec3 top, glm::vec3 bottom, glm::vec3 delta, engine::RaycastHit& hit, bool& blocked)
{
    // For a step of 0.10 with a wall at 0.12, the cast is 0.15 long, hits, and lets the body go
    // 0.12 - 0.05 = 0.07.
    const float distance = glm::length(delta);
    blocked =
        engine::Physics::CapsuleCast(top, bottom, BodySweep::Radius, delta / distance, distance + BodySweep::SkinWidth,
                                     engine::Physics::AllLayers, hit, engine::QueryTriggers::Ignore);
    return blocked ? std::max(hit.Distance - BodySweep::SkinWidth, 0.0F) : distance;
}

// Takes away the part of the remainder that points into the surface: (0.1, 0, 0.1) against the
// normal (-1, 0, 0) leaves (0, 0, 0.1).
glm::vec3 Slide(glm::vec3 remainder, glm::vec3 normal, bool level)
{
    if (level) {
        normal.y = 0;
        // A floor or ceiling has no horizontal normal to slide along, so the body stops there.
        if (glm::dot(normal, normal) <= HorizontalNormalEpsilon)
            return glm::vec3(0);
    }
    const float normalSquared = glm::dot(normal, normal);
    if (normalSquared < std::numeric_limits<float>::min())
        return remainder;
    // Divided by the squared length because the normal is no longer of length 1 once its y is
    // dropped.
    return remainder - normal * (glm::dot(remainder, normal) / normalSquared);
}

} // namespace

glm::vec3 BodySweep::Move(glm::vec3 top, glm::vec3 bottom, glm::vec3 delta, bool level)
{
    const float distance = glm::length(delta);
    if (distance < ShortestStep)
        return glm::vec3(0);
    engine::RaycastHit hit;
    bool blocked = false;
    const glm::vec3 direction = delta / distance;
    const float travel = Reach(top, bottom, delta, hit, blocked);
    if (!blocked)
        return delta;
    const glm::vec3 moved = direction * travel;
    const glm::vec3 slide = Slide(direction * (distance - travel), hit.Normal, level);
    const float slideLength = glm::length(slide);
    if (slideLength < ShortestStep)
        return moved;
    const float along = Reach(top + moved, bottom + moved, slide, hit, blocked);
    return moved + slide / slideLength * along;
}

} // namespace quamel
