#pragma once

#include "Physics/ColliderShape.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>
#include <memory>

namespace engine {

namespace detail {
class ColliderBody;
}

/// What casts and overlaps hit: a shape placed by its object's transform, on its object's layer. A collider
/// takes part only while it is enabled on an active object; disabling it, deactivating its object or
/// destroying it takes it out of every later query at once. Moves, scale changes and changes to the shape's
/// fields are taken up once a frame, at the first query of the frame; `Physics::SyncTransforms` takes them up
/// at once for a query later in the same frame.
class Collider : public Component {
public:
    Collider();
    ~Collider() override;

    /// Triggers are passed through by queries that ignore them, and hit by the others.
    bool IsTrigger = false;
    /// Where the shape's centre sits in the object's own space, before its scale.
    glm::vec3 Center{0};

    /// The shape at this scale of the transform (along the object's own axes); `None` when it has nothing to hit.
    virtual ColliderShape ScaledShape(glm::vec3 scale) const = 0;

protected:
    void OnEnabled() final;
    void OnDisabled() final;

private:
    std::unique_ptr<detail::ColliderBody> _body;
};

} // namespace engine
