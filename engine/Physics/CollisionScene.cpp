/*
 * Owns a context's Bullet world and decides when its bodies catch up with their colliders. A body
 * registers itself, which marks the scene stale; the first query of a frame, or the first after a
 * registration, syncs all bodies and records the frame. Later queries in that frame reuse the
 * result, so a move made between them goes unseen unless `SyncAll` is called.
 */
#include "Physics/CollisionScene.h"

#include "Core/Context.h"
#include "Core/Time.h"
#include "Physics/ColliderBody.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <algorithm>

namespace engine::detail {

namespace {

// Queries keep no contacts between calls, so the pools Bullet sizes for a running simulation would sit idle.
constexpr int PoolSize = 64;

struct SceneSlot {
    std::shared_ptr<CollisionScene> Scene = std::make_shared<CollisionScene>();
};

btDefaultCollisionConstructionInfo SmallPools()
{
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = PoolSize;
    info.m_defaultMaxCollisionAlgorithmPoolSize = PoolSize;
    return info;
}

} // namespace

// The world holds pointers to the other three, so it is declared last: built after them and
// destroyed before them.
struct CollisionScene::Parts {
    btDefaultCollisionConfiguration Configuration{SmallPools()};
    btCollisionDispatcher Dispatcher{&Configuration};
    btDbvtBroadphase Broadphase;
    btCollisionWorld World{&Dispatcher, &Broadphase, &Configuration};
};

CollisionScene::CollisionScene()
    : _parts(std::make_unique<Parts>())
    , _world(&_parts->World)
{
}

CollisionScene::~CollisionScene() = default;

const std::shared_ptr<CollisionScene>& CollisionScene::Current()
{
    return Context::Current().Slot<SceneSlot>().Scene;
}

void CollisionScene::Register(ColliderBody& body)
{
    _bodies.push_back(&body);
    _stale = true;
}

void CollisionScene::Unregister(ColliderBody& body)
{
    std::erase(_bodies, &body);
}

void CollisionScene::SyncIfStale()
{
    if (_stale || Time::FrameCount() != _syncedFrame)
        SyncAll();
}

void CollisionScene::SyncAll()
{
    // Syncing a body must not register or unregister one, as that would change the list under this
    // loop.
    for (ColliderBody* body : _bodies)
        body->Sync();
    _syncedFrame = Time::FrameCount();
    _stale = false;
}

} // namespace engine::detail
