#pragma once

#include "Render/Material.h"
#include "Render/Renderer.h"
#include "Scene/Object.h"

#include <memory>
#include <unordered_set>
#include <vector>

namespace quamel {

/// Every renderer under the root, those on inactive objects included: a world's passes change what it will
/// draw once a part of it is switched on.
inline std::vector<engine::Renderer*> RenderersUnder(const engine::Object& root)
{
    std::vector<engine::Renderer*> renderers;
    root.GetComponentsInChildren<engine::Renderer>(renderers, true);
    return renderers;
}

struct RendererMaterial {
    engine::Renderer* Renderer = nullptr;
    std::shared_ptr<engine::Material> Material;
};

/// Each material used under the root once, with the first renderer found using it.
inline std::vector<RendererMaterial> DistinctMaterialsUnder(const engine::Object& root)
{
    std::vector<RendererMaterial> found;
    std::unordered_set<const engine::Material*> seen;
    for (engine::Renderer* renderer : RenderersUnder(root))
        for (const auto& material : renderer->Materials)
            if (material && seen.insert(material.get()).second)
                found.push_back({renderer, material});
    return found;
}

} // namespace quamel
