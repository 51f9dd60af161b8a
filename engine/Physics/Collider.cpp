/*
 * Gives a collider a body in the current collision scene when it is enabled and destroys that body
 * when it is disabled.
 */
#include "Physics/Collider.h"

#include "Physics/ColliderBody.h"
#include "Physics/CollisionScene.h"

namespace engine {

Collider::Collider() = default;
Collider::~Collider() = default;

void Collider::OnEnabled()
{
    _body = std::make_unique<detail::ColliderBody>(*this, detail::CollisionScene::Current());
}

void Collider::OnDisabled()
{
    _body.reset();
}

} // namespace engine
