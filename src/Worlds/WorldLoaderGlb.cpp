#include "Worlds/WorldLoader.h"

#include "Core/Files.h"
#include "Core/FrameBudget.h"
#include "Core/Log.h"
#include "Gltf/GltfImporter.h"
#include "Physics/Collider.h"
#include "Physics/MeshCollider.h"
#include "Physics/Physics.h"
#include "Physics/RenderMeshCollision.h"
#include "Render/MeshRenderer.h"
#include "Scene/Object.h"
#include "Worlds/GlbLightImporter.h"
#include "Worlds/GlbTextureRescue.h"
#include "Worlds/GlbTransparency.h"
#include "Worlds/QuamelForceLitMaterialGenerator.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace quamel {

namespace {

/// Colliders attached between two yields, so that a large world never holds one frame for all of them.
constexpr std::size_t CollidersPerTurn = 8;

/// A collider-less mesh under the root, and which of the distinct meshes it draws.
struct Uncollided {
    engine::Ref<engine::MeshRenderer> Renderer;
    std::size_t Mesh = 0;
};

struct ColliderPlan {
    std::vector<Uncollided> Filters;
    std::vector<std::shared_ptr<engine::Mesh>> Meshes;
};

ColliderPlan PlanColliders(engine::Object& root)
{
    std::vector<engine::MeshRenderer*> renderers;
    root.GetComponentsInChildren(renderers, true);
    ColliderPlan plan;
    for (engine::MeshRenderer* renderer : renderers) {
        if (!renderer->Mesh || renderer->Object().GetComponent<engine::Collider>())
            continue;
        const auto known = std::ranges::find(plan.Meshes, renderer->Mesh);
        const auto index = static_cast<std::size_t>(known - plan.Meshes.begin());
        if (known == plan.Meshes.end())
            plan.Meshes.push_back(renderer->Mesh);
        plan.Filters.push_back({renderer, index});
    }
    return plan;
}

} // namespace

engine::Task<engine::Object*> WorldLoader::LoadGlbAsync(std::filesystem::path path, engine::FrameBudget& budget,
                                                        engine::gltf::ImportTimings& timings)
{
    const auto file = engine::Files::ReadBytes(path);
    if (!file)
        throw std::runtime_error("the scene file cannot be read");
    engine::gltf::ImportSettings settings;
    settings.Path = path.string();
    settings.Budget = &budget;
    settings.Materials = std::make_shared<QuamelForceLitMaterialGenerator>();
    settings.Conversion = engine::gltf::Handedness::NegateZ;
    // The light pass below places the world's lamps by the world's own rules.
    settings.ImportLights = false;
    const engine::Bytes bytes(file->begin(), file->end());
    engine::gltf::ImportedInstance instance = co_await engine::gltf::ImportGlb(bytes, std::move(settings));
    budget.EndSlice();
    timings = instance.Timings;
    engine::Object* root = instance.Root.Get();
    if (!root)
        co_return nullptr;

    const auto lights = GlbLightImporter::ImportLights(bytes, instance);
    GlbTextureRescue::Rescue(bytes, *root);
    NeutraliseAmbientOcclusion(*root);
    GlbTransparency::Apply(bytes, *root);
    auto& marker = root->AddComponent<GlbLightImportMarker>();
    marker.LightsImported = lights.LightsImported;
    marker.DeclaresKhrLights = lights.DeclaresKhrLights;

    co_await AutoCollideMeshesAsync(*root);
    // Shown only now, in the frame that the world is put in place, lit and reported: shown at once, it would stand
    // half-lit inside the fallback room for the frames that the colliders take.
    instance.ShowMeshes();
    co_return instance.Root.Get();
}

engine::Task<> WorldLoader::AutoCollideMeshesAsync(engine::Object& root)
{
    const ColliderPlan plan = PlanColliders(root);
    if (plan.Filters.empty())
        co_return;
    std::vector<engine::CollisionMesh> sources;
    sources.reserve(plan.Meshes.size());
    for (const auto& mesh : plan.Meshes)
        sources.push_back(engine::ToCollisionMesh(*mesh));
    const auto baked = co_await engine::Physics::BakeAsync(std::move(sources));

    std::size_t attached = 0;
    for (std::size_t i = 0; i < plan.Filters.size(); ++i) {
        if (engine::MeshRenderer* renderer = plan.Filters[i].Renderer.Get()) {
            renderer->Object().AddComponent<engine::MeshCollider>().Mesh = baked[plan.Filters[i].Mesh];
            ++attached;
        }
        if (i % CollidersPerTurn == CollidersPerTurn - 1)
            co_await engine::Wait::NextFrame();
    }
    if (attached > 0)
        engine::Log::Info("[WorldLoader] auto-attached {} MeshCollider(s) to GLB geometry (async-baked across {} "
                          "unique meshes).",
                          attached, plan.Meshes.size());
}

} // namespace quamel
