/*
 * Casts rays through the collision world and turns what they meet into `RaycastHit`s. The
 * direction is made unit length and the distance capped, the scene is synced, and Bullet hands the
 * crossings of accepted objects to a collector, which keeps them as raw hits at a fraction of the
 * ray. Only the hits to be returned are filled out by `MakeHit`, once the ray test is over. The
 * casts that return several hits share the scene's scratch list, so its contents must be used up
 * before the next one starts.
 */
#include "Physics/BulletMath.h"
#include "Physics/CollisionScene.h"
#include "Physics/Physics.h"
#include "Physics/QuerySupport.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <algorithm>

namespace engine {

namespace {

using RawHit = detail::CollisionScene::RawHit;

/// Keeps the nearest hit, or the nearest hit of every collider when `All` is set.
struct RayCollector : btCollisionWorld::RayResultCallback {
    RayCollector(int layerMask, QueryTriggers triggers, std::vector<RawHit>* all)
        : LayerMask(layerMask)
        , Triggers(triggers)
        , All(all)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return detail::Accepts(*static_cast<const btCollisionObject*>(proxy->m_clientObject), LayerMask, Triggers);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorldSpace) override
    {
        RawHit hit;
        hit.Object = result.m_collisionObject;
        hit.Fraction = result.m_hitFraction;
        // The normal may arrive in the object's own space; the basis turns it into world space,
        // where `DescribeHit` compares it with the ray's direction.
        hit.Normal = detail::FromBullet(normalInWorldSpace ? result.m_hitNormalLocal
                                                           : result.m_collisionObject->getWorldTransform().getBasis()
                                                                 * result.m_hitNormalLocal);
        // Without shape info there is no triangle, and -1 makes `DescribeHit` skip the mesh
        // details.
        hit.Triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        // `hasHit` looks at this field, so without it `Raycast` would report a miss.
        m_collisionObject = result.m_collisionObject;
        if (!All) {
            // Bullet passes on only hits nearer than the closest fraction so far, so a hit that
            // gets here can replace the last one unchecked. After a hit at 0.5, one at 0.8 is no
            // longer reported.
            Nearest = hit;
            m_closestHitFraction = hit.Fraction;
            return hit.Fraction;
        }
        // A mesh reports each triangle the ray crosses; a collider counts once, at its nearest.
        auto same =
            std::find_if(All->begin(), All->end(), [&](const RawHit& kept) { return kept.Object == hit.Object; });
        if (same == All->end())
            All->push_back(hit);
        else if (hit.Fraction < same->Fraction)
            *same = hit;
        // Nothing lowers this fraction when all hits are wanted, so it stays at 1 and Bullet goes
        // on to report what lies behind a hit.
        return m_closestHitFraction;
    }

    int LayerMask;
    QueryTriggers Triggers;
    std::vector<RawHit>* All;
    RawHit Nearest;
};

RaycastHit MakeHit(const RawHit& raw, glm::vec3 origin, glm::vec3 direction, float distance)
{
    RaycastHit hit;
    // The direction must be unit length for this to be a distance: a fraction of 0.25 on a ray 40
    // long is 10, which from (0, 0, 0) along +z puts the point at (0, 0, 10). The point has to be
    // set before `DescribeHit`, which derives the weights from it.
    hit.Distance = raw.Fraction * distance;
    hit.Point = origin + direction * hit.Distance;
    hit.Normal = raw.Normal;
    detail::DescribeHit(*static_cast<const btCollisionObject*>(raw.Object), raw.Triangle, direction, true, hit);
    return hit;
}

/// Every collider's nearest hit, nearest first, in the scene's scratch space (valid until the next query).
const std::vector<RawHit>& CollectAll(glm::vec3 origin, glm::vec3 unit, float distance, int layerMask,
                                      QueryTriggers triggers)
{
    detail::CollisionScene& scene = *detail::CollisionScene::Current();
    scene.SyncIfStale();
    std::vector<RawHit>& found = scene.Scratch;
    // Clearing keeps the capacity, so the list allocates only when a cast finds more than it has
    // had room for.
    found.clear();
    RayCollector collector(layerMask, triggers, &found);
    const glm::vec3 end = origin + unit * distance;
    scene.World().rayTest(detail::ToBullet(origin), detail::ToBullet(end), collector);
    std::sort(found.begin(), found.end(), [](const RawHit& a, const RawHit& b) { return a.Fraction < b.Fraction; });
    return found;
}

} // namespace

bool Physics::Raycast(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask, RaycastHit& hit,
                      QueryTriggers triggers)
{
    glm::vec3 unit;
    float distance = 0;
    if (!detail::PrepareCast(direction, maxDistance, unit, distance))
        return false;
    detail::CollisionScene& scene = *detail::CollisionScene::Current();
    scene.SyncIfStale();

    RayCollector collector(layerMask, triggers, nullptr);
    const glm::vec3 end = origin + unit * distance;
    scene.World().rayTest(detail::ToBullet(origin), detail::ToBullet(end), collector);
    if (!collector.hasHit())
        return false;
    // The caller's `hit` is written only here, so a miss leaves it as it was.
    hit = MakeHit(collector.Nearest, origin, unit, distance);
    return true;
}

int Physics::RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask,
                        std::span<RaycastHit> hits, QueryTriggers triggers)
{
    glm::vec3 unit;
    float distance = 0;
    if (hits.empty() || !detail::PrepareCast(direction, maxDistance, unit, distance))
        return 0;
    const std::vector<RawHit>& found = CollectAll(origin, unit, distance, layerMask, triggers);
    // The list is already sorted, so cutting it short keeps the nearest: with 5 found and room for
    // 3, the 2 farthest are dropped.
    const std::size_t count = std::min(found.size(), hits.size());
    for (std::size_t i = 0; i < count; ++i)
        hits[i] = MakeHit(found[i], origin, unit, distance);
    return static_cast<int>(count);
}

std::vector<RaycastHit> Physics::RaycastAll(glm::vec3 origin, glm::vec3 direction, float maxDistance, int layerMask,
                                            QueryTriggers triggers)
{
    std::vector<RaycastHit> hits;
    glm::vec3 unit;
    float distance = 0;
    if (!detail::PrepareCast(direction, maxDistance, unit, distance))
        return hits;
    const std::vector<RawHit>& found = CollectAll(origin, unit, distance, layerMask, triggers);
    hits.reserve(found.size());
    for (const RawHit& raw : found)
        hits.push_back(MakeHit(raw, origin, unit, distance));
    return hits;
}

} // namespace engine
