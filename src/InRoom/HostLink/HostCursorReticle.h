#pragma once

#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <glm/glm.hpp>

namespace engine {
class Renderer;
class Object;
} // namespace engine

namespace quamel {

/// A small dot that the scene places where the host input client's laser meets the screen. Only the offset's z is
/// used: the dot sits that far along the hit's normal, behind the surface by default.
class HostCursorReticle : public engine::Component {
public:
    engine::Ref<engine::Renderer> DotRenderer;
    /// The dot's object, which is moved.
    engine::Ref<engine::Object> DotTransform;
    glm::vec3 Offset{0, 0, -0.005F};

    void SetVisible(bool visible);
    void SetWorldPosition(glm::vec3 hit, glm::vec3 normal);
};

} // namespace quamel
