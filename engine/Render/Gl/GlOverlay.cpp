/*
 * Draws a screen overlay's mesh straight into a given framebuffer, through the same DrawList as
 * the scene but without shadows, fog or culling against a frustum.
 */
#include "Render/Gl/GlFrame.h"
#include "Render/Mesh.h"

#include <GLES3/gl32.h>

#include <glm/gtc/matrix_transform.hpp>

namespace engine::gl {

void DrawOverlay(const ScreenOverlay& overlay, std::uint32_t targetFbo, int width, int height, bool encode)
{
    Mesh* mesh = overlay.Geometry.get();
    if (!mesh || mesh->SubMeshCount() == 0 || overlay.Size.x <= 0 || overlay.Size.y <= 0)
        return;
    ViewParams view;
    // Overlay units span the viewport with the origin at the bottom left: at size 800 by 600,
    // (400, 300) is its centre.
    view.Projection = glm::ortho(0.0F, overlay.Size.x, 0.0F, overlay.Size.y, -1.0F, 1.0F);
    view.Width = width;
    view.Height = height;
    view.Shadows = false;
    view.Fog = false;
    std::vector<DrawItem> items;
    // Submeshes without a material of their own are skipped.
    for (std::uint32_t sub = 0; sub < mesh->SubMeshCount() && sub < overlay.Materials.size(); ++sub)
        if (Material* material = overlay.Materials[sub].get())
            items.push_back({nullptr, mesh, material, sub, material->RenderQueue(), 0, sub});
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    glViewport(0, 0, width, height);
    // Display values are what the shaders encode after post-processing; a linear target takes them unencoded.
    DrawList(view, items, encode);
}

} // namespace engine::gl
