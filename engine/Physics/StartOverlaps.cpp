#include "Physics/StartOverlaps.h"

#include "Physics/BulletMath.h"
#include "Physics/ColliderBody.h"
#include "Physics/QuerySupport.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <algorithm>
#include <cmath>

namespace engine::detail {

namespace {

// Touching is not overlapping: a shape that merely rests against a wall must still be stopped by it.
constexpr float PenetrationSlop = 1e-4F;
// Two triangles share a plane when their normals agree this closely and their offsets this closely (metres).
constexpr float SamePlaneCosine = 0.9995F;
constexpr float SamePlaneOffset = 2e-3F;
// A move counts as heading deeper only when it runs into the way out by more than this cosine; a move along a
// floor, whose way out is up, does not.
constexpr float DeeperCosine = 0.01F;

bool IsMesh(const btCollisionObject* object)
{
    return ColliderBody::Of(*object).Shape().Type == ColliderShape::Kind::Mesh;
}

} // namespace

struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    OverlapCollector(StartOverlaps& found, const btCollisionObject& probe, int layerMask, QueryTriggers triggers)
        : Found(found)
        , Probe(probe)
        , LayerMask(layerMask)
        , Triggers(triggers)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        return Accepts(*static_cast<const btCollisionObject*>(proxy->m_clientObject), LayerMask, Triggers);
    }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* first, int, int firstIndex,
                             const btCollisionObjectWrapper* second, int, int secondIndex) override
    {
        if (point.getDistance() > -PenetrationSlop)
            return 0;
        const bool probeFirst = first->getCollisionObject() == &Probe;
        const btCollisionObject* other = probeFirst ? second->getCollisionObject() : first->getCollisionObject();
        // Bullet's normal points from the second object towards the first.
        const glm::vec3 outward = FromBullet(point.m_normalWorldOnB) * (probeFirst ? 1.0F : -1.0F);
        const glm::vec3 onOther = FromBullet(probeFirst ? point.m_positionWorldOnB : point.m_positionWorldOnA);
        if (IsMesh(other))
            AddTriangle(other, probeFirst ? secondIndex : firstIndex, onOther);
        else
            AddWhole(other, outward, onOther, point.getDistance());
        return 0;
    }

    void AddWhole(const btCollisionObject* other, glm::vec3 outward, glm::vec3 onOther, float distance)
    {
        auto same = std::find_if(Found._whole.begin(), Found._whole.end(),
                                 [&](const StartOverlaps::Overlap& kept) { return kept.Object == other; });
        // The deepest contact says best which way is out.
        if (same != Found._whole.end() && same->Distance <= distance)
            return;
        const StartOverlaps::Overlap overlap{other, -1, onOther, outward, 0, distance};
        if (same == Found._whole.end())
            Found._whole.push_back(overlap);
        else
            *same = overlap;
    }

    void AddTriangle(const btCollisionObject* other, int triangle, glm::vec3 onOther)
    {
        const ColliderBody& body = ColliderBody::Of(*other);
        if (triangle < 0 || static_cast<std::size_t>(triangle) >= body.Shape().Mesh->TriangleCount())
            return;
        if (Found.IgnoresTriangle(other, triangle))
            return;
        // The face's own normal, not the contact's: near a triangle's edge the shortest way out runs sideways,
        // and taking that would stop a body on the seam between two floor triangles.
        const auto corners = WorldCorners(body, triangle);
        const glm::vec3 normal = FacingNormal(corners, corners[0] - Found._centre);
        if (normal == glm::vec3(0))
            return;
        Found._planes.push_back({other, triangle, onOther, normal, glm::dot(normal, corners[0]), 0});
    }

    StartOverlaps& Found;
    const btCollisionObject& Probe;
    int LayerMask;
    QueryTriggers Triggers;
};

void StartOverlaps::Find(btCollisionWorld& world, const btConvexShape& shape, const btTransform& start, int layerMask,
                         QueryTriggers triggers)
{
    _whole.clear();
    _planes.clear();
    _centre = FromBullet(start.getOrigin());
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
    probe.setWorldTransform(start);
    OverlapCollector collector(*this, probe, layerMask, triggers);
    world.contactTest(&probe, collector);
}

const StartOverlaps::Overlap* StartOverlaps::Blocking(glm::vec3 direction) const
{
    const Overlap* blocking = nullptr;
    float mostHeadOn = -DeeperCosine;
    for (const std::vector<Overlap>* overlaps : {&_whole, &_planes})
        for (const Overlap& overlap : *overlaps)
            if (const float cosine = glm::dot(direction, overlap.Normal); cosine < mostHeadOn) {
                mostHeadOn = cosine;
                blocking = &overlap;
            }
    return blocking;
}

bool StartOverlaps::IgnoresWhole(const btCollisionObject* object) const
{
    return std::any_of(_whole.begin(), _whole.end(), [&](const Overlap& overlap) { return overlap.Object == object; });
}

bool StartOverlaps::IgnoresTriangle(const btCollisionObject* object, int triangle) const
{
    if (_planes.empty())
        return false;
    const ColliderBody& body = ColliderBody::Of(*object);
    const auto corners = WorldCorners(body, triangle);
    const glm::vec3 normal = FacingNormal(corners, glm::vec3(0));
    if (normal == glm::vec3(0))
        return false;
    const float offset = glm::dot(normal, corners[0]);
    return std::any_of(_planes.begin(), _planes.end(), [&](const Overlap& plane) {
        if (plane.Object != object)
            return false;
        const float cosine = glm::dot(plane.Normal, normal);
        if (std::abs(cosine) < SamePlaneCosine)
            return false;
        return std::abs((cosine > 0 ? offset : -offset) - plane.Offset) < SamePlaneOffset;
    });
}

} // namespace engine::detail
