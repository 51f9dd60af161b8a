/*
 * Answers overlap and check queries by placing a temporary probe and asking Bullet which objects
 * it contacts. A query becomes a capsule or, when its segment has no real length, a ball, and the
 * scene is synced before the probe is tested. The collector filters objects by layer and trigger
 * rule, then writes each collider once into the caller's span. The checks take the same path with
 * room for one result and only look at whether it was filled.
 */
#include "Physics/BulletMath.h"
#include "Physics/Collider.h"
#include "Physics/ColliderBody.h"
#include "Physics/CollisionScene.h"
#include "Physics/Physics.h"
#include "Physics/QuerySupport.h"
#include "Scene/Transform.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <algorithm>

namespace engine {

namespace {

/// Gathers the colliders a probe touches or is inside, each once, up to a limit.
struct TouchCollector : btCollisionWorld::ContactResultCallback {
    TouchCollector(const btCollisionObject& probe, int layerMask, QueryTriggers triggers,
                   std::span<Ref<Collider>> results)
        : Probe(probe)
        , LayerMask(layerMask)
        , Triggers(triggers)
        , Results(results)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        // Once the span is full, further objects are turned down here, before Bullet does any
        // exact test on them.
        return !Full()
               && detail::Accepts(*static_cast<const btCollisionObject*>(proxy->m_clientObject), LayerMask, Triggers);
    }

    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* first, int, int,
                             const btCollisionObjectWrapper* second, int, int) override
    {
        // The probe may be either one of the pair. It has no user pointer set, so `Of` must be
        // given the other object.
        const btCollisionObject* other =
            first->getCollisionObject() == &Probe ? second->getCollisionObject() : first->getCollisionObject();
        Collider* collider = &detail::ColliderBody::Of(*other).Owner();
        const auto end = Results.begin() + static_cast<std::ptrdiff_t>(Count);
        // One collider can be reported several times, for more than one contact point or mesh
        // triangle, so the slots already written are searched first.
        if (Full() || std::any_of(Results.begin(), end, [&](const Ref<Collider>& kept) { return kept == collider; }))
            return 0;
        Results[Count++] = collider;
        return 0;
    }

    bool Full() const { return Count >= Results.size(); }

    const btCollisionObject& Probe;
    int LayerMask;
    QueryTriggers Triggers;
    std::span<Ref<Collider>> Results;
    std::size_t Count = 0;
};

int Touching(const btConvexShape& shape, glm::vec3 center, glm::quat rotation, int layerMask, QueryTriggers triggers,
             std::span<Ref<Collider>> results)
{
    if (results.empty() || !Rotation::IsFinite(center))
        return 0;
    detail::CollisionScene& scene = *detail::CollisionScene::Current();
    scene.SyncIfStale();
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
    probe.setWorldTransform(detail::ToBullet(center, rotation));
    TouchCollector collector(probe, layerMask, triggers, results);
    scene.World().contactTest(&probe, collector);
    return static_cast<int>(collector.Count);
}

int TouchingCapsule(glm::vec3 point1, glm::vec3 point2, float radius, int layerMask, QueryTriggers triggers,
                    std::span<Ref<Collider>> results)
{
    // Written as a negation so that a NaN radius is turned down along with zero and negative ones.
    if (!(radius > 0))
        return 0;
    const float segment = glm::length(point2 - point1);
    if (!(segment >= detail::MinCapsuleSegment)) {
        const btSphereShape ball(radius);
        return Touching(ball, point1, glm::quat(1, 0, 0, 0), layerMask, triggers, results);
    }
    // Points (0, 0, 0) and (0, 2, 0) give a segment of 2 centred on (0, 1, 0); with radius 0.5 the
    // capsule reaches from y = -0.5 to y = 2.5.
    const btCapsuleShape capsule(radius, segment);
    return Touching(capsule, (point1 + point2) * 0.5F, detail::CapsuleRotation(point1, point2), layerMask, triggers,
                    results);
}

} // namespace

int Physics::OverlapSphere(glm::vec3 center, float radius, int layerMask, std::span<Ref<Collider>> results,
                           QueryTriggers triggers)
{
    // The same point twice makes a segment of 0, which is below the minimum, so the probe is a
    // ball.
    return TouchingCapsule(center, center, radius, layerMask, triggers, results);
}

bool Physics::CheckSphere(glm::vec3 center, float radius, int layerMask, QueryTriggers triggers)
{
    Ref<Collider> any;
    return TouchingCapsule(center, center, radius, layerMask, triggers, std::span(&any, 1)) > 0;
}

bool Physics::CheckCapsule(glm::vec3 point1, glm::vec3 point2, float radius, int layerMask, QueryTriggers triggers)
{
    Ref<Collider> any;
    return TouchingCapsule(point1, point2, radius, layerMask, triggers, std::span(&any, 1)) > 0;
}

void Physics::SyncTransforms()
{
    // Syncs whatever the frame and records it, so the next query in this frame does not sync again
    // unless a collider was added since.
    detail::CollisionScene::Current()->SyncAll();
}

} // namespace engine
