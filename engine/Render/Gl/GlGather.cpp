/*
 * Turns the scene's renderers into the sorted draw lists of one view. Gather takes the frustum
 * planes from the view's matrices, drops what the culling mask or frustum excludes, and files one
 * item per submesh into the lists of the shared FrameState. Both lists are cleared first, so they
 * describe only the latest view gathered.
 */
#include "Render/Gl/GlFrame.h"
#include "Render/Layers.h"
#include "Render/LineRenderer.h"
#include "Render/RenderScene.h"
#include "Scene/Object.h"

#include <GLES3/gl32.h>

#include <algorithm>

namespace engine::gl {

namespace {

/// Frustum planes of a view-projection, as (normal, distance) with the inside positive.
struct Frustum {
    glm::vec4 Planes[6];
    explicit Frustum(const glm::mat4& m)
    {
        const glm::vec4 r0(m[0][0], m[1][0], m[2][0], m[3][0]);
        const glm::vec4 r1(m[0][1], m[1][1], m[2][1], m[3][1]);
        const glm::vec4 r2(m[0][2], m[1][2], m[2][2], m[3][2]);
        const glm::vec4 r3(m[0][3], m[1][3], m[2][3], m[3][3]);
        // With clip = m * p, the condition -w <= x becomes dot(r3 + r0, p) >= 0; the other five
        // follow alike. The planes stay unnormalized, which is enough because Sees only tests a
        // sign.
        Planes[0] = r3 + r0;
        Planes[1] = r3 - r0;
        Planes[2] = r3 + r1;
        Planes[3] = r3 - r1;
        Planes[4] = r3 + r2;
        Planes[5] = r3 - r2;
    }
    bool Sees(const Bounds& box) const
    {
        for (const glm::vec4& p : Planes) {
            const glm::vec3 n(p);
            // The box's half-size along the normal. For normal (1,0,0), w 0 and centre x -3,
            // extent 2 gives -1, so the box is culled; extent 4 gives 1, so it stays.
            const float reach = glm::dot(glm::abs(n), box.Extents);
            if (glm::dot(n, box.Center) + p.w + reach < 0)
                return false;
        }
        return true;
    }
};

} // namespace

bool IsTransparentQueue(int queue)
{
    return queue > 2500;
}

void Gather(const ViewParams& view, bool splitAfterPost)
{
    auto& state = FrameState::Get();
    state.SceneItems.clear();
    state.AfterItems.clear();
    const Frustum frustum(view.Projection * view.View);
    std::uint32_t order = 0;
    for (Renderer* renderer : RenderScene::Get().Renderers) {
        const int layer = renderer->Object().Layer();
        if ((view.CullingMask & Layers::Bit(layer)) == 0 || renderer->Materials.empty())
            continue;
        // Lines are rebuilt for this eye before their bounds and mesh are read below.
        if (auto* line = dynamic_cast<LineRenderer*>(renderer))
            line->BuildFor(view.Eye);
        if (!frustum.Sees(renderer->WorldBounds()))
            continue;
        Mesh* mesh = renderer->DrawMesh();
        if (!mesh)
            continue;
        const float distance = glm::length(renderer->WorldBounds().Center - view.Eye);
        const bool after = splitAfterPost && Layers::IsAfterPost(layer);
        auto& list = after ? state.AfterItems : state.SceneItems;
        for (std::uint32_t sub = 0; sub < mesh->SubMeshCount(); ++sub) {
            // Submeshes beyond the material list reuse its last entry: three submeshes with two
            // materials take 0, 1, 1. The empty check above keeps size() - 1 from wrapping.
            Material* material = renderer->Materials[std::min<std::size_t>(sub, renderer->Materials.size() - 1)].get();
            if (!material)
                continue;
            const ShaderKind kind = material->Shader()->Kind;
            if (kind != ShaderKind::Lit && kind != ShaderKind::Unlit && kind != ShaderKind::Mirror
                && kind != ShaderKind::Text && kind != ShaderKind::Toon)
                continue;
            list.push_back({renderer, mesh, material, sub, material->RenderQueue(), distance, order++});
        }
    }
    const auto byQueue = [](const DrawItem& a, const DrawItem& b) {
        if (a.Queue != b.Queue)
            return a.Queue < b.Queue;
        if (IsTransparentQueue(a.Queue)) {
            if (a.Distance != b.Distance)
                return a.Distance > b.Distance;
        } else if (a.Surface != b.Surface) {
            return a.Surface < b.Surface;
        } else if (a.Distance != b.Distance) {
            return a.Distance < b.Distance;
        }
        // Order is unique within a gather, so ties, such as submeshes sharing one distance, sort
        // the same way every time.
        return a.Order < b.Order;
    };
    std::sort(state.SceneItems.begin(), state.SceneItems.end(), byQueue);
    std::sort(state.AfterItems.begin(), state.AfterItems.end(), byQueue);
}

} // namespace engine::gl
