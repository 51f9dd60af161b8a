#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <memory>
#include <string_view>
#include <vector>

namespace engine {

struct LifeToken;
class Object;
class World;

/// Where an object is: its place relative to its parent, and its place in the hierarchy. Space is left-handed,
/// +x right, +y up, +z forward, in metres. A non-finite value is refused, so it never enters the scene.
class Transform {
public:
    explicit Transform(Object& owner)
        : _owner(owner)
    {
    }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    Object& Owner() const { return _owner; }

    glm::vec3 LocalPosition() const { return _localPosition; }
    glm::quat LocalRotation() const { return _localRotation; }
    glm::vec3 LocalScale() const { return _localScale; }
    void SetLocalPosition(glm::vec3 position);
    void SetLocalRotation(glm::quat rotation);
    void SetLocalScale(glm::vec3 scale);

    glm::vec3 Position() const;
    glm::quat Rotation() const;
    /// The scale along the object's own axes, as far as a rotated, unevenly scaled parent allows.
    glm::vec3 LossyScale() const;
    void SetPosition(glm::vec3 position);
    void SetRotation(glm::quat rotation);
    void SetPositionAndRotation(glm::vec3 position, glm::quat rotation);

    /// Euler angles in degrees, each 0 to 360, applied z, then x, then y.
    glm::vec3 EulerAngles() const;
    void SetEulerAngles(glm::vec3 degrees);

    glm::vec3 Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 Right() const { return Rotation() * glm::vec3(1, 0, 0); }
    glm::vec3 Up() const { return Rotation() * glm::vec3(0, 1, 0); }

    glm::mat4 LocalToWorld() const;
    glm::mat4 WorldToLocal() const { return glm::inverse(LocalToWorld()); }
    glm::vec3 TransformPoint(glm::vec3 local) const;
    glm::vec3 InverseTransformPoint(glm::vec3 world) const;
    glm::vec3 TransformDirection(glm::vec3 local) const { return Rotation() * local; }
    glm::vec3 InverseTransformDirection(glm::vec3 world) const { return glm::inverse(Rotation()) * world; }
    void Rotate(glm::vec3 axis, float degrees);

    Transform* Parent() const { return _parent; }
    /// Re-parents; with `keepWorld` the object stays where it is in the world.
    void SetParent(Transform* parent, bool keepWorld = true);
    const std::vector<Transform*>& Children() const { return _children; }
    Transform* Find(std::string_view childName) const;
    /// The topmost ancestor, or itself.
    Transform& Root();
    bool IsChildOf(const Transform& ancestor) const;

    /// A transform lives as long as its object, so that a `Ref<Transform>` empties with it.
    const std::shared_ptr<LifeToken>& Token() const;

private:
    friend class World;
    Object& _owner;
    Transform* _parent = nullptr;
    std::vector<Transform*> _children;
    glm::vec3 _localPosition{0};
    glm::quat _localRotation{1, 0, 0, 0};
    glm::vec3 _localScale{1};
};

/// Rotation helpers in the engine's conventions: a yaw of 0 faces +z, 90 faces +x.
namespace Rotation {
glm::quat Euler(glm::vec3 degrees);
glm::quat Yaw(float degrees);
glm::quat AngleAxis(float degrees, glm::vec3 axis);
glm::quat LookRotation(glm::vec3 forward, glm::vec3 up = glm::vec3(0, 1, 0));
/// The Euler angles of a rotation in degrees, each 0 to 360.
glm::vec3 ToEuler(glm::quat rotation);
/// atan2(x, z) of a direction, in degrees.
float YawOf(glm::vec3 direction);
bool IsFinite(glm::vec3 value);
bool IsFinite(glm::quat value);
} // namespace Rotation

} // namespace engine
