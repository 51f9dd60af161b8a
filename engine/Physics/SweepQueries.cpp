/*
 * Sweeps a ball or capsule through the Bullet world and reports the first thing that stops it.
 * Both public casts end in Sweep, which first finds what the shape already overlaps at its start.
 * If the move heads deeper into one of those, that overlap is the hit; otherwise Bullet runs the
 * sweep and SweepCollector keeps the nearest contact outside them. The overlaps live in the scene
 * and are overwritten by each sweep, so they must stay unchanged until the collector is done.
 */
#include "Physics/BulletMath.h"
#include "Physics/CollisionScene.h"
#include "Physics/Physics.h"
#include "Physics/QuerySupport.h"
#include "Physics/StartOverlaps.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

namespace engine {

namespace {

/// Keeps the nearest contact that is not among what the shape started in.
struct SweepCollector : btCollisionWorld::ConvexResultCallback {
    SweepCollector(const detail::StartOverlaps& ignored, int layerMask, QueryTriggers triggers)
        : Ignored(ignored)
        , LayerMask(layerMask)
        , Triggers(triggers)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        // Only objects overlapped as a whole can be dropped this early. A mesh may be ignored in
        // some planes and solid in others, so its triangles are judged one by one in
        // addSingleResult.
        return detail::Accepts(*object, LayerMask, Triggers) && !Ignored.IgnoresWhole(object);
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override
    {
        const btCollisionObject* object = result.m_hitCollisionObject;
        const int triangle = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
        // Returning the fraction unchanged keeps the search open, so an ignored triangle does not
        // hide a farther wall behind it.
        if (triangle >= 0 && Ignored.IgnoresTriangle(object, triangle))
            return m_closestHitFraction;
        // The fraction starts at 1, so the test for Object lets a first contact at the very end of
        // the move still count.
        if (result.m_hitFraction >= m_closestHitFraction && Object)
            return m_closestHitFraction;
        Object = object;
        Triangle = triangle;
        // Despite its name, Bullet gives this point in world space for a convex sweep; only the
        // normal may need turning from the object's space.
        Point = detail::FromBullet(result.m_hitPointLocal);
        Normal =
            detail::FromBullet(normalInWorldSpace ? result.m_hitNormalLocal
                                                  : object->getWorldTransform().getBasis() * result.m_hitNormalLocal);
        m_closestHitFraction = result.m_hitFraction;
        return m_closestHitFraction;
    }

    const detail::StartOverlaps& Ignored;
    int LayerMask;
    QueryTriggers Triggers;
    const btCollisionObject* Object = nullptr;
    int Triangle = -1;
    glm::vec3 Point{0};
    glm::vec3 Normal{0};
};

bool Sweep(const btConvexShape& shape, glm::vec3 center, glm::quat rotation, glm::vec3 direction, float maxDistance,
           int layerMask, RaycastHit& hit, QueryTriggers triggers)
{
    glm::vec3 unit;
    float distance = 0;
    if (!detail::PrepareCast(direction, maxDistance, unit, distance))
        return false;
    detail::CollisionScene& scene = *detail::CollisionScene::Current();
    // Comes before Find and the sweep, because both read the scene's Bullet world.
    scene.SyncIfStale();

    const btTransform start = detail::ToBullet(center, rotation);
    const btTransform end = detail::ToBullet(center + unit * distance, rotation);
    detail::StartOverlaps& ignored = scene.Overlaps;
    ignored.Find(scene.World(), shape, start, layerMask, triggers);
    // Checked before sweeping, since the collector would skip this overlap and let the shape pass
    // through. The distance is left at its initial 0: the shape has not moved.
    if (const detail::StartOverlaps::Overlap* blocking = ignored.Blocking(unit)) {
        hit = RaycastHit();
        hit.Point = blocking->Point;
        hit.Normal = blocking->Normal;
        detail::DescribeHit(*blocking->Object, blocking->Triangle, unit, false, hit);
        return true;
    }
    SweepCollector collector(ignored, layerMask, triggers);
    scene.World().convexSweepTest(&shape, start, end, collector);
    if (!collector.Object)
        return false;

    // The hit is written only on success, so a miss leaves the caller's struct as it was.
    hit = RaycastHit();
    // The fraction is of the distance that PrepareCast gave: 0.25 of an 8 metre move is 2 metres.
    hit.Distance = collector.m_closestHitFraction * distance;
    hit.Point = collector.Point;
    hit.Normal = collector.Normal;
    detail::DescribeHit(*collector.Object, collector.Triangle, unit, false, hit);
    return true;
}

} // namespace

namespace detail {

// Gives the rotation that takes +y, the axis of Bullet's btCapsuleShape, onto the line from point1
// to point2. Points too close together have no direction and give the identity.
glm::quat CapsuleRotation(glm::vec3 point1, glm::vec3 point2)
{
    const glm::vec3 axis = point2 - point1;
    const float length = glm::length(axis);
    if (length < detail::MinCapsuleSegment)
        return glm::quat(1, 0, 0, 0);
    const glm::vec3 up(0, 1, 0);
    const glm::vec3 to = axis / length;
    const float cosine = glm::dot(up, to);
    // Pointing straight down: any half turn about a horizontal axis will do.
    if (cosine < -0.9999F)
        return glm::quat(0, 1, 0, 0);
    const glm::vec3 across = glm::cross(up, to);
    // Adding 1 to the cosine halves the angle once normalized, without trigonometry. For a target
    // of +x this is (1, 0, 0, -1) before normalizing, a quarter turn about -z. Straight down is
    // handled above because all four terms would vanish there.
    return glm::normalize(glm::quat(1 + cosine, across.x, across.y, across.z));
}

} // namespace detail

namespace {

} // namespace

bool Physics::SphereCast(glm::vec3 origin, float radius, glm::vec3 direction, float maxDistance, int layerMask,
                         RaycastHit& hit, QueryTriggers triggers)
{
    // Written as a negation so that a NaN radius is refused along with zero and negative ones.
    if (!(radius > 0))
        return false;
    const btSphereShape ball(radius);
    return Sweep(ball, origin, glm::quat(1, 0, 0, 0), direction, maxDistance, layerMask, hit, triggers);
}

bool Physics::CapsuleCast(glm::vec3 point1, glm::vec3 point2, float radius, glm::vec3 direction, float maxDistance,
                          int layerMask, RaycastHit& hit, QueryTriggers triggers)
{
    if (!(radius > 0))
        return false;
    const float segment = glm::length(point2 - point1);
    if (segment < detail::MinCapsuleSegment)
        return SphereCast(point1, radius, direction, maxDistance, layerMask, hit, triggers);
    // Bullet's height is the distance between the cap centres, without the caps: a segment of 1
    // with radius 0.5 makes a capsule 2 long.
    const btCapsuleShape capsule(radius, segment);
    return Sweep(capsule, (point1 + point2) * 0.5F, detail::CapsuleRotation(point1, point2), direction, maxDistance,
                 layerMask, hit, triggers);
}

} // namespace engine
