/*
 * Mirrors one collider into Bullet's collision world. Each sync works out the placement and the
 * scaled shape and compares them with the last ones taken up, so an unchanged collider costs the
 * world nothing. A new shape means leaving the world, swapping the shape and entering again; a
 * mere move only refreshes the bounding box. The scene holds a plain pointer to the body from
 * construction to destruction, and the collision object points back to it, which is how queries
 * get from a Bullet hit to the collider.
 */
#include "Physics/ColliderBody.h"

#include "Core/Log.h"
#include "Physics/BakedMeshData.h"
#include "Physics/BulletMath.h"
#include "Physics/Collider.h"
#include "Physics/CollisionScene.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"

#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

namespace engine::detail {

namespace {

std::unique_ptr<btCollisionShape> MakeCapsule(const ColliderShape& shape)
{
    // Bullet wants the distance between the cap centres, without the caps: a half segment of 0.5
    // with radius 0.5 passes 1, and the capsule is 2 long overall.
    const float segment = 2 * shape.HalfSegment;
    switch (shape.Axis) {
    case 0:
        return std::make_unique<btCapsuleShapeX>(shape.Radius, segment);
    case 2:
        return std::make_unique<btCapsuleShapeZ>(shape.Radius, segment);
    default:
        return std::make_unique<btCapsuleShape>(shape.Radius, segment);
    }
}

std::unique_ptr<btCollisionShape> MakeShape(const ColliderShape& shape)
{
    switch (shape.Type) {
    case ColliderShape::Kind::Box:
        return std::make_unique<btBoxShape>(ToBullet(shape.HalfExtents));
    case ColliderShape::Kind::Sphere:
        return std::make_unique<btSphereShape>(shape.Radius);
    case ColliderShape::Kind::Capsule:
        return MakeCapsule(shape);
    case ColliderShape::Kind::Mesh:
        // The tree is shared; the wrapper carries this collider's own scale.
        return std::make_unique<btScaledBvhTriangleMeshShape>(shape.Mesh->Data().Tree.get(), ToBullet(shape.MeshScale));
    case ColliderShape::Kind::None:
        break;
    }
    // `None` gives no Bullet shape, and `Enter` keeps an object without one out of the world.
    return nullptr;
}

} // namespace

ColliderBody::ColliderBody(Collider& owner, std::shared_ptr<CollisionScene> scene)
    : _owner(owner)
    , _scene(std::move(scene))
    , _object(std::make_unique<btCollisionObject>())
{
    // `Of` casts this pointer back, so it is set before `Sync` can put the object into the world.
    _object->setUserPointer(this);
    _scene->Register(*this);
    Sync();
}

ColliderBody::~ColliderBody()
{
    // The world holds a raw pointer to the collision object, so the object leaves before it is
    // freed.
    Leave();
    _scene->Unregister(*this);
}

ColliderBody& ColliderBody::Of(const btCollisionObject& object)
{
    return *static_cast<ColliderBody*>(object.getUserPointer());
}

void ColliderBody::Sync()
{
    const Transform& transform = _owner.Transform();
    const glm::vec3 scale = transform.LossyScale();
    const glm::quat rotation = transform.Rotation();
    // The centre is scaled, then turned, then moved: a `Center` of (0, 1, 0) at scale 2 on an
    // unturned object at (5, 0, 0) lands at (5, 2, 0).
    const glm::vec3 position = transform.Position() + rotation * (_owner.Center * scale);
    if (!engine::Rotation::IsFinite(position) || !engine::Rotation::IsFinite(rotation)
        || !engine::Rotation::IsFinite(scale))
        return;

    ColliderShape shape = _owner.ScaledShape(scale);
    const bool reshaped = !(shape == _shape);
    const bool moved = position != _position || rotation != _rotation;
    if (!reshaped && !moved && (_inWorld || shape.Type == ColliderShape::Kind::None))
        return;

    _position = position;
    _rotation = rotation;
    _object->setWorldTransform(ToBullet(position, rotation));
    if (reshaped)
        Reshape(std::move(shape));
    // After a reshape the object is out of the world and goes back through `Enter`. One that
    // stayed in needs its bounds refreshed, or the broadphase would go on looking for it at the
    // old place.
    if (_inWorld)
        _scene->World().updateSingleAabb(_object.get());
    else
        Enter();
}

void ColliderBody::Reshape(ColliderShape shape)
{
    Leave();
    // The new shape goes in before the old one lets go of its mesh, which the old shape still points into.
    std::unique_ptr<btCollisionShape> made = MakeShape(shape);
    _object->setCollisionShape(made.get());
    _bulletShape = std::move(made);
    _shape = std::move(shape);
}

void ColliderBody::Enter()
{
    if (_inWorld || !_bulletShape)
        return;
    _scene->World().addCollisionObject(_object.get());
    _inWorld = true;
}

void ColliderBody::Leave()
{
    if (!_inWorld)
        return;
    _scene->World().removeCollisionObject(_object.get());
    _inWorld = false;
}

} // namespace engine::detail
