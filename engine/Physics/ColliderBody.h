#pragma once

#include "Physics/ColliderShape.h"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <memory>

class btCollisionObject;
class btCollisionShape;

namespace engine {
class Collider;
}

namespace engine::detail {

class CollisionScene;

/// The collision object of one enabled collider. It is in its scene's world while its shape has something to
/// hit, and leaves it when destroyed.
class ColliderBody {
public:
    ColliderBody(Collider& owner, std::shared_ptr<CollisionScene> scene);
    ~ColliderBody();
    ColliderBody(const ColliderBody&) = delete;
    ColliderBody& operator=(const ColliderBody&) = delete;

    /// Takes up the owner's transform and shape; a non-finite placement keeps the last one.
    void Sync();

    engine::Collider& Owner() const { return _owner; }
    const ColliderShape& Shape() const { return _shape; }
    /// The body's placement in the world: the object's rotation, at the shape's centre.
    glm::vec3 Position() const { return _position; }
    glm::quat Rotation() const { return _rotation; }

    /// The collider behind a collision object of any scene.
    static ColliderBody& Of(const btCollisionObject& object);

private:
    void Reshape(ColliderShape shape);
    void Enter();
    void Leave();

    engine::Collider& _owner;
    std::shared_ptr<CollisionScene> _scene;
    std::unique_ptr<btCollisionObject> _object;
    std::unique_ptr<btCollisionShape> _bulletShape;
    ColliderShape _shape;
    glm::vec3 _position{0};
    glm::quat _rotation{1, 0, 0, 0};
    bool _inWorld = false;
};

} // namespace engine::detail
