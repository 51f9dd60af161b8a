#include "Gltf/GltfImporter.h"

#include "Core/Workers.h"
#include "Gltf/DocumentReader.h"
#include "Gltf/MeshBuilder.h"
#include "Gltf/SceneBuilder.h"
#include "Gltf/SliceClock.h"
#include "Gltf/TextureSet.h"
#include "Render/Renderer.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <atomic>
#include <filesystem>

namespace engine::gltf {

namespace {

struct Parsed {
    std::shared_ptr<const Document> Source;
    std::vector<BuiltMesh> Meshes;
};

/// Pictures decode side by side, one job each, and the textures are made from them once all are in.
struct PictureJobs {
    std::shared_ptr<const Document> Source;
    std::vector<std::optional<ImagePixels>> Pictures;
    std::atomic<std::size_t> Done = 0;
};

Task<std::shared_ptr<TextureSet>> DecodeTextures(std::shared_ptr<const Document> source)
{
    auto jobs = std::make_shared<PictureJobs>();
    jobs->Source = source;
    jobs->Pictures.resize(source->Images.size());
    for (std::size_t i = 0; i < source->Images.size(); ++i)
        Workers::Current().Submit([jobs, i] {
            jobs->Pictures[i] = DecodePicture(*jobs->Source, static_cast<int>(i));
            jobs->Done.fetch_add(1, std::memory_order_release);
        });
    co_await Wait::Until([jobs] { return jobs->Done.load(std::memory_order_acquire) == jobs->Pictures.size(); });
    co_return co_await Workers::Run([jobs]() {
        auto textures = std::make_shared<TextureSet>(jobs->Source, std::move(jobs->Pictures));
        textures->Prepare();
        return textures;
    });
}

std::string RootName(const ImportSettings& settings, const Document& document)
{
    if (!settings.Path.empty())
        return std::filesystem::path(settings.Path).stem().string();
    if (document.DefaultScene >= 0 && !document.Scenes[static_cast<std::size_t>(document.DefaultScene)].Name.empty())
        return document.Scenes[static_cast<std::size_t>(document.DefaultScene)].Name;
    return "Scene";
}

/// Takes away what a failed or abandoned import made.
class RootGuard {
public:
    explicit RootGuard(ImportedInstance& instance)
        : _instance(instance)
    {
    }
    ~RootGuard()
    {
        if (!_released && _instance.Root)
            Destroy(_instance.Root.Get());
    }
    RootGuard(const RootGuard&) = delete;
    RootGuard& operator=(const RootGuard&) = delete;
    void Release() { _released = true; }

private:
    ImportedInstance& _instance;
    bool _released = false;
};

} // namespace

void ImportedInstance::ShowMeshes() const
{
    if (!Root)
        return;
    std::vector<Renderer*> renderers;
    Root->GetComponentsInChildren<Renderer>(renderers, true);
    for (Renderer* renderer : renderers)
        renderer->SetEnabled(true);
}

Task<ImportedInstance> ImportGlb(Bytes glb, ImportSettings settings)
{
    SliceClock clock(settings.Budget);
    const Handedness handedness = settings.Conversion;
    Parsed parsed = co_await Workers::Run([glb = std::move(glb), handedness]() {
        auto document = std::make_shared<Document>(ReadDocument(glb));
        auto meshes = BuildMeshes(*document, handedness);
        return Parsed{std::move(document), std::move(meshes)};
    });
    auto textures = co_await DecodeTextures(parsed.Source);
    clock.Resume();

    ImportedInstance instance;
    instance.Source = parsed.Source;
    RootGuard guard(instance);
    instance.Root = Ref<engine::Object>(&World::Current().Create(RootName(settings, *parsed.Source)));
    SceneBuilder builder(*parsed.Source, std::move(parsed.Meshes), settings, *textures, clock);
    co_await builder.Build(instance);
    instance.Timings = clock.Finish();
    guard.Release();
    co_return instance;
}

} // namespace engine::gltf
