#include "Scene/Transform.h"

#include "Scene/Object.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

namespace {

constexpr float DegreesPerRadian = 57.29578F;

float Wrap360(float degrees)
{
    float wrapped = std::fmod(degrees, 360.0F);
    if (wrapped < 0)
        wrapped += 360.0F;
    return wrapped >= 360.0F ? 0.0F : wrapped;
}

} // namespace

void Transform::SetLocalPosition(glm::vec3 position)
{
    if (Rotation::IsFinite(position))
        _localPosition = position;
}

void Transform::SetLocalRotation(glm::quat rotation)
{
    if (Rotation::IsFinite(rotation) && glm::length(rotation) > 1e-6F)
        _localRotation = glm::normalize(rotation);
}

void Transform::SetLocalScale(glm::vec3 scale)
{
    if (Rotation::IsFinite(scale))
        _localScale = scale;
}

glm::mat4 Transform::LocalToWorld() const
{
    glm::mat4 local = glm::translate(glm::mat4(1), _localPosition) * glm::mat4_cast(_localRotation)
                      * glm::scale(glm::mat4(1), _localScale);
    return _parent ? _parent->LocalToWorld() * local : local;
}

glm::vec3 Transform::Position() const
{
    return _parent ? _parent->TransformPoint(_localPosition) : _localPosition;
}

glm::quat Transform::Rotation() const
{
    return _parent ? _parent->Rotation() * _localRotation : _localRotation;
}

glm::vec3 Transform::LossyScale() const
{
    return _parent ? _parent->LossyScale() * _localScale : _localScale;
}

void Transform::SetPosition(glm::vec3 position)
{
    if (!Rotation::IsFinite(position))
        return;
    SetLocalPosition(_parent ? _parent->InverseTransformPoint(position) : position);
}

void Transform::SetRotation(glm::quat rotation)
{
    if (!Rotation::IsFinite(rotation))
        return;
    SetLocalRotation(_parent ? glm::inverse(_parent->Rotation()) * rotation : rotation);
}

void Transform::SetPositionAndRotation(glm::vec3 position, glm::quat rotation)
{
    SetPosition(position);
    SetRotation(rotation);
}

glm::vec3 Transform::EulerAngles() const
{
    return Rotation::ToEuler(Rotation());
}

void Transform::SetEulerAngles(glm::vec3 degrees)
{
    SetRotation(Rotation::Euler(degrees));
}

glm::vec3 Transform::TransformPoint(glm::vec3 local) const
{
    return glm::vec3(LocalToWorld() * glm::vec4(local, 1));
}

glm::vec3 Transform::InverseTransformPoint(glm::vec3 world) const
{
    return glm::vec3(WorldToLocal() * glm::vec4(world, 1));
}

void Transform::Rotate(glm::vec3 axis, float degrees)
{
    SetLocalRotation(_localRotation * Rotation::AngleAxis(degrees, axis));
}

void Transform::SetParent(Transform* parent, bool keepWorld)
{
    if (parent == _parent || parent == this || (parent && parent->IsChildOf(*this)))
        return;
    const bool wasActive = _owner.ActiveInHierarchy();
    const glm::vec3 position = Position();
    const glm::quat rotation = Rotation();
    const glm::vec3 scale = LossyScale();
    if (_parent)
        std::erase(_parent->_children, this);
    _parent = parent;
    if (_parent)
        _parent->_children.push_back(this);
    if (keepWorld) {
        SetPosition(position);
        SetRotation(rotation);
        const glm::vec3 parentScale = _parent ? _parent->LossyScale() : glm::vec3(1);
        SetLocalScale(glm::vec3(parentScale.x != 0 ? scale.x / parentScale.x : scale.x,
                                parentScale.y != 0 ? scale.y / parentScale.y : scale.y,
                                parentScale.z != 0 ? scale.z / parentScale.z : scale.z));
    }
    _owner.OnParentChanged();
    _owner.PropagateActive(wasActive);
}

Transform* Transform::Find(std::string_view childName) const
{
    for (Transform* child : _children)
        if (child->Owner().Name == childName)
            return child;
    return nullptr;
}

Transform& Transform::Root()
{
    Transform* top = this;
    while (top->_parent)
        top = top->_parent;
    return *top;
}

const std::shared_ptr<LifeToken>& Transform::Token() const
{
    return _owner.Token();
}

bool Transform::IsChildOf(const Transform& ancestor) const
{
    for (const Transform* walk = this; walk; walk = walk->_parent)
        if (walk == &ancestor)
            return true;
    return false;
}

namespace Rotation {

glm::quat AngleAxis(float degrees, glm::vec3 axis)
{
    return glm::angleAxis(degrees / DegreesPerRadian, glm::normalize(axis));
}

glm::quat Euler(glm::vec3 degrees)
{
    // z first, then x, then y: a yaw never tilts the horizon of a pitched view.
    return AngleAxis(degrees.y, {0, 1, 0}) * AngleAxis(degrees.x, {1, 0, 0}) * AngleAxis(degrees.z, {0, 0, 1});
}

glm::quat Yaw(float degrees)
{
    return AngleAxis(degrees, {0, 1, 0});
}

glm::quat LookRotation(glm::vec3 forward, glm::vec3 up)
{
    if (glm::length(forward) < 1e-6F)
        return glm::quat(1, 0, 0, 0);
    const glm::vec3 z = glm::normalize(forward);
    glm::vec3 x = glm::cross(up, z);
    if (glm::length(x) < 1e-6F)
        x = glm::cross(glm::vec3(0, 0, 1) == z ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0), z);
    x = glm::normalize(x);
    const glm::vec3 y = glm::cross(z, x);
    return glm::quat_cast(glm::mat3(x, y, z));
}

glm::vec3 ToEuler(glm::quat q)
{
    const glm::mat3 m = glm::mat3_cast(glm::normalize(q));
    // With R = Ry * Rx * Rz, the forward axis's y gives the pitch and the other two angles follow from it.
    const float sinPitch = std::clamp(-m[2][1], -1.0F, 1.0F);
    const float pitch = std::asin(sinPitch);
    float yaw = 0;
    float roll = 0;
    if (std::abs(sinPitch) < 0.9999F) {
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    } else {
        yaw = std::atan2(-m[0][2], m[0][0]);
    }
    return {Wrap360(pitch * DegreesPerRadian), Wrap360(yaw * DegreesPerRadian), Wrap360(roll * DegreesPerRadian)};
}

float YawOf(glm::vec3 direction)
{
    return std::atan2(direction.x, direction.z) * DegreesPerRadian;
}

bool IsFinite(glm::vec3 v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinite(glm::quat q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

} // namespace Rotation

} // namespace engine
