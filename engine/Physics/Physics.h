#pragma once

#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "Physics/BakedMesh.h"
#include "Physics/CollisionMesh.h"
#include "Physics/RaycastHit.h"

#include <glm/glm.hpp>
#include <memory>
#include <span>
#include <vector>

namespace engine {

class Collider;

/// Whether a query hits trigger colliders.
enum class QueryTriggers { Collide, Ignore };

/// Casts and overlaps against the colliders of the running context, and the baking of collision meshes. Main
/// thread only, except that a bake runs on a worker. Layer masks have bit n set for layer n.
///
/// Casts hit both faces of a triangle. A sweep (sphere or capsule) passes through what the shape already
/// overlaps where it starts, primitives whole and, on a mesh, the planes of the triangles it is inside, as long
/// as it moves along them or out of them: a body standing in a floor or leaning in a wall slides instead of
/// sticking. A sweep that heads deeper into one stops at distance 0 with the normal pointing out, so a body
/// pushed into a wall never walks on through it; what the shape meets further on stops it as usual. A ray that
/// starts inside a primitive does not hit that primitive. Directions need not be unit length; a zero direction
/// hits nothing. Distances are capped at `MaxDistance`.
struct Physics {
    static constexpr int AllLayers = ~0;
    static constexpr float MaxDistance = 10000.0F;

    /// The nearest hit along the ray.
    static bool Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask, RaycastHit& hit,
                        QueryTriggers triggers = QueryTriggers::Collide);
    /// One hit a collider (its nearest), nearest first, as many as `hits` holds; returns how many. Nothing is
    /// allocated once a few casts have warmed the scratch space up.
    static int RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask,
                          std::span<RaycastHit> hits, QueryTriggers triggers = QueryTriggers::Collide);
    static std::vector<RaycastHit> RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask,
                                              QueryTriggers triggers = QueryTriggers::Collide);

    /// Sweeps a ball from `origin`; the hit is the first contact, its distance how far the ball got.
    static bool SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, float maxDistance, int layerMask,
                           RaycastHit& hit, QueryTriggers triggers = QueryTriggers::Collide);
    /// Sweeps the capsule whose caps are centred on `point1` and `point2`.
    static bool CapsuleCast(glm::vec3 point1, glm::vec3 point2, float radius, glm::vec3 direction, float maxDistance,
                            int layerMask, RaycastHit& hit, QueryTriggers triggers = QueryTriggers::Collide);

    /// The colliders that the ball touches or is inside, as many as `results` holds; returns how many.
    static int OverlapSphere(glm::vec3 center, float radius, int layerMask, std::span<Ref<Collider>> results,
                             QueryTriggers triggers = QueryTriggers::Collide);
    static bool CheckSphere(glm::vec3 center, float radius, int layerMask,
                            QueryTriggers triggers = QueryTriggers::Collide);
    static bool CheckCapsule(glm::vec3 point1, glm::vec3 point2, float radius, int layerMask,
                             QueryTriggers triggers = QueryTriggers::Collide);

    /// Takes up every collider's transform and shape now, for a query in the same frame as the change.
    static void SyncTransforms();

    /// Bakes on the context's worker; the result, or the bake's `std::invalid_argument`, arrives on the main
    /// thread. The job goes to the worker when the task first runs, and owns the mesh it was given. Bakes run one
    /// after another, in the order asked for; a context that ends drops those still waiting.
    static Task<std::shared_ptr<const BakedMesh>> BakeAsync(CollisionMesh mesh);
    /// Bakes several meshes in one job; the results are in the order given.
    static Task<std::vector<std::shared_ptr<const BakedMesh>>> BakeAsync(std::vector<CollisionMesh> meshes);
};

} // namespace engine
