/*
 * Keeps each enabled renderer in the current scene's list, from `OnEnabled` until `OnDisabled` or
 * destruction, and supplies the default placement and the mesh bounds.
 */
#include "Render/Renderer.h"

#include "Render/MeshRenderer.h"
#include "Render/RenderScene.h"
#include "Scene/Object.h"

namespace engine {

Renderer::Renderer() = default;

Renderer::~Renderer()
{
    // The context may already be gone when a renderer is destroyed, and then there is no list to
    // leave.
    if (Context::TryCurrent())
        RenderScene::Remove(RenderScene::Get().Renderers, this);
}

void Renderer::OnEnabled()
{
    RenderScene::Add(RenderScene::Get().Renderers, this);
}

void Renderer::OnDisabled()
{
    RenderScene::Remove(RenderScene::Get().Renderers, this);
}

glm::mat4 Renderer::DrawMatrix() const
{
    return Transform().LocalToWorld();
}

const std::vector<Renderer*>& Renderer::Active()
{
    return RenderScene::Get().Renderers;
}

MeshRenderer& MeshRenderer::EnsureFlat(engine::Object& object)
{
    MeshRenderer* renderer = object.GetComponent<MeshRenderer>();
    if (!renderer)
        renderer = &object.AddComponent<MeshRenderer>();
    // Applied to a renderer that was already there too, so its earlier shadow and probe settings
    // are overwritten.
    renderer->CastShadows = ShadowCasting::Off;
    renderer->ReceiveShadows = false;
    renderer->LightProbeUsage = ProbeUsage::Off;
    renderer->ReflectionProbeUsage = ProbeUsage::Off;
    return *renderer;
}

Bounds MeshRenderer::WorldBounds() const
{
    if (!Mesh)
        return {Transform().Position(), glm::vec3(0)};
    // Goes through the virtual `DrawMatrix`, so a subclass that places its mesh differently gets
    // bounds that match.
    return Mesh->Bounds().Transformed(DrawMatrix());
}

} // namespace engine
