/*
 * Renders the scene's depth as seen from one directional light into a shadow map kept in the frame
 * state. RenderShadows picks the light, fits an orthographic box around the near part of the view,
 * collects the casters, then draws them with the depth program. It publishes the matrix and sets
 * ShadowValid last, so a view without a suitable light leaves the flag false. The map itself is
 * made on first use and again when the device generation changes.
 */
#include "Render/Gl/GlFrame.h"
#include "Render/Light.h"
#include "Render/RenderScene.h"
#include "Scene/Object.h"

#include <GLES3/gl32.h>

#include <glm/gtc/matrix_transform.hpp>

namespace engine::gl {

namespace {

/// Shadows reach this far from the eye; beyond it, surfaces are lit as if unshadowed.
constexpr float ShadowDistance = 25.0F;

// Keeps the strongest directional light that has shadows on and an intensity above zero. The
// comparison is strict, so among equals the first in the list stays: intensities 1, 2, 2 choose
// the second light. Returns null when none qualifies.
const Light* ShadowLight()
{
    const Light* chosen = nullptr;
    for (const Light* light : RenderScene::Get().Lights)
        if (light->Type == LightType::Directional && light->Shadows != LightShadows::None && light->Intensity > 0
            && (!chosen || light->Intensity > chosen->Intensity))
            chosen = light;
    return chosen;
}

// Returns early while the map belongs to the current device. Otherwise new names simply replace
// the old ones, because names of a lost device must not be deleted in another context. ShadowSize
// is read only here, as the storage is immutable.
void EnsureShadowMap(FrameState& state)
{
    if (state.ShadowMap && state.ShadowGeneration == CurrentGeneration())
        return;
    state.ShadowGeneration = CurrentGeneration();
    glGenTextures(1, &state.ShadowMap);
    glBindTexture(GL_TEXTURE_2D, state.ShadowMap);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT24, state.ShadowSize, state.ShadowSize);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Sampling compares a reference depth with the stored one instead of returning the depth. GLES
    // treats a depth texture with linear filtering as incomplete unless this mode is on.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &state.ShadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, state.ShadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, state.ShadowMap, 0);
    // There is no colour attachment, so colour output is switched off for this framebuffer.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
}

bool CastsShadow(const Renderer& renderer, const Material& material)
{
    if (renderer.CastShadows == ShadowCasting::Off)
        return false;
    // Disabling either of the two passes is enough to stop the material from casting.
    if (!material.GetShaderPassEnabled("ShadowCaster") || !material.GetShaderPassEnabled("DepthOnly"))
        return false;
    return material.RenderQueue() < RenderState::QueueTransparent;
}

} // namespace

void RenderShadows(const ViewParams& view)
{
    auto& state = FrameState::Get();
    // Cleared before any early return, so that a map left from an earlier view is not taken for
    // this one.
    state.ShadowValid = false;
    const Light* light = ShadowLight();
    if (!light)
        return;
    // A sphere around the nearer part of the view: the shadow map covers it, whichever way the eye turns.
    const glm::mat4 inverse = glm::inverse(view.Projection * view.View);
    const glm::vec3 forward = glm::normalize(glm::vec3(glm::inverse(view.View)[2]));
    // The far corner of clip space, brought back to the world; the division by w undoes the
    // perspective. The distance is to the corner, which is a little more than to the far plane.
    const glm::vec4 farCorner = inverse * glm::vec4(1, 1, 1, 1);
    const float farDistance = glm::length(glm::vec3(farCorner) / farCorner.w - view.Eye);
    const float reach = std::min(ShadowDistance, farDistance);
    // With a far corner beyond 25 units, reach is 25, the centre lies 12.5 ahead of the eye and
    // the radius is 19.75.
    const glm::vec3 center = view.Eye + forward * (reach * 0.5F);
    const float radius = reach * 0.75F + 1.0F;
    const glm::vec3 direction = light->Transform().Forward();
    // A light within about eight degrees of vertical is nearly parallel to the Y axis, and lookAt
    // would then have no usable sideways axis, so Z serves as up.
    const glm::vec3 up = std::abs(direction.y) > 0.99F ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // The light's eye stands two radii before the centre and the box is four radii deep. The
    // sphere fills depths from one to three radii, which leaves a radius of room for casters
    // between it and the light.
    const glm::mat4 lightView = glm::lookAtLH(center - direction * radius * 2.0F, center, up);
    const glm::mat4 lightProjection = glm::orthoLH_NO(-radius, radius, -radius, radius, 0.0F, radius * 4.0F);
    const glm::mat4 lightViewProjection = lightProjection * lightView;

    auto& casters = state.CasterItems;
    casters.clear();
    for (Renderer* renderer : RenderScene::Get().Renderers) {
        if (renderer->Materials.empty() || renderer->CastShadows == ShadowCasting::Off)
            continue;
        Mesh* mesh = renderer->DrawMesh();
        if (!mesh)
            continue;
        for (std::uint32_t sub = 0; sub < mesh->SubMeshCount(); ++sub) {
            // Submeshes beyond the material list reuse its last entry: three submeshes with two
            // materials take 0, 1, 1. The empty check above keeps size() - 1 from wrapping.
            Material* material = renderer->Materials[std::min<std::size_t>(sub, renderer->Materials.size() - 1)].get();
            if (material && CastsShadow(*renderer, *material))
                casters.push_back({renderer, mesh, material, sub, 0, 0, 0});
        }
    }

    GlTimer timer(state);
    EnsureShadowMap(state);
    glBindFramebuffer(GL_FRAMEBUFFER, state.ShadowFbo);
    glViewport(0, 0, state.ShadowSize, state.ShadowSize);
    // glClear obeys the depth mask, so writing must be on before the clear.
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // Pushes the stored depths slightly away from the light, so that a surface does not shadow
    // itself through rounding.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0F, 4.0F);
    Program& p = Device::Get().ShadowDepth();
    p.Use();
    p.Set(p[Uniform::ViewProj], lightViewProjection);
    for (const DrawItem& item : casters) {
        if (!item.Geometry->Gpu().Sync(*item.Geometry))
            continue;
        const Mesh::SubMesh range = item.Geometry->GetSubMesh(item.SubMesh);
        // Cuts the range to the indices that exist: start 90 and count 30 in a mesh of 100 draws
        // 10. The offset passed to GL is in bytes, four per index, here 360.
        const auto end = std::min<std::uint32_t>(range.IndexStart + range.IndexCount,
                                                 static_cast<std::uint32_t>(item.Geometry->Indices.size()));
        if (range.IndexStart >= end)
            continue;
        p.Set(p[Uniform::Model], item.Source->DrawMatrix());
        glBindVertexArray(item.Geometry->Gpu().Vao);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(end - range.IndexStart), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<std::uintptr_t>(range.IndexStart) * 4));
        ++state.Stats.DrawCalls;
        ++state.Stats.ShadowCasters;
    }
    glBindVertexArray(0);
    // The offset is global GL state and would otherwise shift the depths of the scene drawn next.
    glDisable(GL_POLYGON_OFFSET_FILL);
    state.ShadowMatrix = lightViewProjection;
    state.ShadowValid = true;
}

} // namespace engine::gl
