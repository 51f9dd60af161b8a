#pragma once

#include "Physics/RaycastHit.h"
#include "Physics/StartOverlaps.h"

#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

class btCollisionWorld;

namespace engine::detail {

class ColliderBody;

/// The collision world of one context: the bodies of the enabled colliders, and scratch space that queries
/// reuse. Colliders share ownership, so that a body never outlives the world it was added to.
class CollisionScene {
public:
    CollisionScene();
    ~CollisionScene();
    CollisionScene(const CollisionScene&) = delete;
    CollisionScene& operator=(const CollisionScene&) = delete;

    /// The running context's, made on first use.
    static const std::shared_ptr<CollisionScene>& Current();

    btCollisionWorld& World() { return *_world; }

    void Register(ColliderBody& body);
    void Unregister(ColliderBody& body);

    /// Syncs every body unless that already happened this frame and nothing was added since.
    void SyncIfStale();
    void SyncAll();

    /// One hit as a query collects it, before it becomes a `RaycastHit`.
    struct RawHit {
        const void* Object = nullptr;
        float Fraction = 1;
        glm::vec3 Normal{0};
        int Triangle = -1;
    };
    /// Reused by the queries, so that a steady stream of casts allocates nothing.
    std::vector<RawHit> Scratch;
    StartOverlaps Overlaps;

private:
    struct Parts;
    std::unique_ptr<Parts> _parts;
    btCollisionWorld* _world = nullptr;
    std::vector<ColliderBody*> _bodies;
    std::int64_t _syncedFrame = -1;
    bool _stale = true;
};

} // namespace engine::detail
