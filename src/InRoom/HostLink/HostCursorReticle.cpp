#include "InRoom/HostLink/HostCursorReticle.h"

#include "Render/Renderer.h"
#include "Scene/Object.h"

namespace quamel {

void HostCursorReticle::SetVisible(bool visible)
{
    engine::Renderer* dot = DotRenderer.Get();
    if (dot && dot->Enabled() != visible)
        dot->SetEnabled(visible);
}

void HostCursorReticle::SetWorldPosition(glm::vec3 hit, glm::vec3 normal)
{
    engine::Object* dot = DotTransform.Get();
    if (!dot)
        return;
    dot->Transform.SetPosition(hit + normal * Offset.z);
    if (glm::dot(normal, normal) > 1e-8F)
        dot->Transform.SetRotation(engine::Rotation::LookRotation(-normal));
}

} // namespace quamel
