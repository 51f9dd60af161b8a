#include "Physics/StartOverlaps.h"

#include "Physics/ColliderBody.h"
#include "Physics/QueryFilter.h"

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
        const int triangle = probeFirst ? secondIndex : firstIndex;
        if (!IsMesh(other)) {
            if (std::find(Found._whole.begin(), Found._whole.end(), other) == Found._whole.end())
                Found._whole.push_back(other);
            return 0;
        }
        const ColliderBody& body = ColliderBody::Of(*other);
        if (triangle < 0 || static_cast<std::size_t>(triangle) >= body.Shape().Mesh->TriangleCount())
            return 0;
        const auto corners = WorldCorners(body, triangle);
        const glm::vec3 normal = FacingNormal(corners, glm::vec3(0));
        if (normal == glm::vec3(0))
            return 0;
        if (!Found.IgnoresTriangle(other, triangle))
            Found._planes.push_back({other, normal, glm::dot(normal, corners[0])});
        return 0;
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
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btConvexShape*>(&shape));
    probe.setWorldTransform(start);
    OverlapCollector collector(*this, probe, layerMask, triggers);
    world.contactTest(&probe, collector);
}

bool StartOverlaps::IgnoresWhole(const btCollisionObject* object) const
{
    return std::find(_whole.begin(), _whole.end(), object) != _whole.end();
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
    return std::any_of(_planes.begin(), _planes.end(), [&](const Plane& plane) {
        if (plane.Object != object)
            return false;
        const float cosine = glm::dot(plane.Normal, normal);
        if (std::abs(cosine) < SamePlaneCosine)
            return false;
        return std::abs((cosine > 0 ? offset : -offset) - plane.Offset) < SamePlaneOffset;
    });
}

} // namespace engine::detail
