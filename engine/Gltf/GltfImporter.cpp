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

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>

namespace engine::gltf {

namespace {

/// The pictures that the materials use decode side by side, one job each, while the meshes are built; the last job
/// to finish makes the textures from them.
struct PictureJobs {
    std::shared_ptr<const Document> Source;
    std::vector<TextureUse> Uses;
    std::vector<std::optional<ImagePixels>> Pictures;
    /// How far each picture that decodes has come.
    std::vector<std::unique_ptr<DecodeProgress>> Progress;
    std::atomic<std::size_t> Left = 0;
    std::shared_ptr<TextureSet> Textures;
    std::exception_ptr Error;
    std::atomic<bool> Done = false;
};

void MakeTextures(PictureJobs& jobs)
{
    try {
        jobs.Textures = std::make_shared<TextureSet>(jobs.Source, std::move(jobs.Pictures), std::move(jobs.Uses));
        jobs.Textures->Prepare();
    } catch (...) {
        jobs.Error = std::current_exception();
    }
    jobs.Done.store(true, std::memory_order_release);
}

std::vector<TextureUse> TextureUses(const Document& document, MaterialGenerator& generator)
{
    std::vector<TextureUse> uses;
    for (std::size_t i = 0; i < document.Materials.size(); ++i) {
        const std::vector<TextureUse> more = generator.TexturesOf(document, static_cast<int>(i));
        uses.insert(uses.end(), more.begin(), more.end());
    }
    return uses;
}

std::shared_ptr<PictureJobs> StartPictures(std::shared_ptr<const Document> source, std::vector<TextureUse> uses)
{
    auto jobs = std::make_shared<PictureJobs>();
    jobs->Source = std::move(source);
    jobs->Uses = std::move(uses);
    const std::vector<bool> used = PicturesOf(*jobs->Source, jobs->Uses);
    jobs->Pictures.resize(used.size());
    jobs->Progress.resize(used.size());
    for (std::size_t i = 0; i < used.size(); ++i)
        if (used[i])
            jobs->Progress[i] = std::make_unique<DecodeProgress>();
    jobs->Left = static_cast<std::size_t>(std::count(used.begin(), used.end(), true));
    if (jobs->Left == 0)
        MakeTextures(*jobs);
    Workers& workers = Workers::Current();
    for (std::size_t i = 0; i < used.size(); ++i)
        if (used[i])
            workers.Submit([jobs, i, &workers] {
                jobs->Pictures[i] =
                    DecodePicture(*jobs->Source, static_cast<int>(i), &workers, jobs->Progress[i].get());
                if (jobs->Left.fetch_sub(1, std::memory_order_acq_rel) == 1)
                    MakeTextures(*jobs);
            });
    return jobs;
}

/// Waits for the pictures, sending the rows that they have finished to the storage made for them, a frame at a time.
Task<std::shared_ptr<TextureSet>> FinishPictures(std::shared_ptr<PictureJobs> jobs, StorageAhead& storage,
                                                 SliceClock& clock)
{
    while (!jobs->Done.load(std::memory_order_acquire)) {
        clock.Resume();
        {
            const SliceClock::GlScope gl(clock);
            SendFinishedRows(*jobs->Source, storage, jobs->Progress);
        }
        clock.Pause();
        co_await Wait::NextFrame();
    }
    if (jobs->Error)
        std::rethrow_exception(jobs->Error);
    co_return jobs->Textures;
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

/// Puts the scene together on the main thread, once the workers are done.
Task<ImportedInstance> Assemble(std::shared_ptr<const Document> source, std::vector<BuiltMesh> meshes,
                                TextureSet& textures, const ImportSettings& settings)
{
    SliceClock clock(settings.Budget);
    clock.Resume();
    ImportedInstance instance;
    instance.Source = source;
    RootGuard guard(instance);
    instance.Root = Ref<engine::Object>(&World::Current().Create(RootName(settings, *source)));
    SceneBuilder builder(*source, std::move(meshes), settings, textures, clock);
    co_await builder.Build(instance);
    instance.Timings = clock.Finish();
    guard.Release();
    co_return instance;
}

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
    auto document =
        co_await Workers::Run([glb = std::move(glb)]() { return std::make_shared<const Document>(ReadDocument(glb)); });
    co_return co_await ImportDocument(std::move(document), std::move(settings));
}

Task<ImportedInstance> ImportDocument(std::shared_ptr<const Document> document, ImportSettings settings)
{
    if (!settings.Materials)
        settings.Materials = std::make_shared<DefaultMaterialGenerator>();
    std::vector<TextureUse> uses = TextureUses(*document, *settings.Materials);
    auto pictures = StartPictures(document, uses);
    const Handedness handedness = settings.Conversion;
    auto meshes = co_await Workers::Run([document, handedness]() { return BuildMeshes(*document, handedness); });
    // The GPU's share of the pictures goes ahead of the scene: storage made while they most likely still decode, and
    // rows sent as they are finished, so that little is left to upload once they are done. All of it is GL, which the
    // frame budget does not hold back, so this clock only measures.
    SliceClock clock(nullptr);
    clock.Resume();
    StorageAhead storage;
    {
        const SliceClock::GlScope gl(clock);
        storage = MakeStorageAhead(*document, uses);
    }
    clock.Pause();
    const auto textures = co_await FinishPictures(std::move(pictures), storage, clock);
    clock.Resume();
    {
        const SliceClock::GlScope gl(clock);
        textures->TakeStorage(storage);
    }
    const ImportTimings ahead = clock.Finish();
    ImportedInstance instance = co_await Assemble(std::move(document), std::move(meshes), *textures, settings);
    instance.Timings = instance.Timings.With(ahead);
    co_return instance;
}

} // namespace engine::gltf
