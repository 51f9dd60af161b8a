#include "Vrm/VrmImporter.h"

#include "Core/Log.h"
#include "Core/Workers.h"
#include "Gltf/DocumentReader.h"
#include "Gltf/SliceClock.h"
#include "Gltf/TextureSet.h"
#include "Render/Image.h"
#include "Render/Texture.h"
#include "Scene/Object.h"
#include "Vrm/HumanoidAnimator.h"
#include "Vrm/ToonMaterials.h"
#include "Vrm/VrmInstance.h"

#include <atomic>

namespace engine::vrm {

namespace {

struct Parsed {
    std::shared_ptr<const gltf::Document> Gltf;
    std::shared_ptr<const VrmDocument> Vrm;
};

/// The thumbnail, decoded on a worker while the rest of the import goes on.
struct ThumbnailJob {
    std::optional<ImagePixels> Pixels;
    std::atomic<bool> Done = false;
};

std::shared_ptr<ThumbnailJob> StartThumbnail(std::shared_ptr<const gltf::Document> document, int image)
{
    auto job = std::make_shared<ThumbnailJob>();
    if (image < 0) {
        job->Done = true;
        return job;
    }
    Workers::Current().Submit([job, document = std::move(document), image] {
        job->Pixels = gltf::DecodePicture(*document, image);
        job->Done.store(true, std::memory_order_release);
    });
    return job;
}

Task<std::shared_ptr<Texture>> FinishThumbnail(std::shared_ptr<ThumbnailJob> job, int image)
{
    co_await Wait::Until([job] { return job->Done.load(std::memory_order_acquire); });
    if (image < 0)
        co_return nullptr;
    if (!job->Pixels) {
        Log::Warning("[Vrm] the thumbnail could not be decoded; the avatar goes without one");
        co_return nullptr;
    }
    // Made at its smallest, since the pixels replace whatever a texture starts with.
    auto texture = std::make_shared<Texture>(1, 1, true, false);
    texture->SetPixels(job->Pixels->Width, job->Pixels->Height, std::move(job->Pixels->Rgba));
    texture->Name = "thumbnail";
    co_return texture;
}

gltf::ImportSettings GltfSettings(const VrmImportSettings& settings)
{
    gltf::ImportSettings out;
    out.Path = settings.Path;
    out.Budget = settings.Budget;
    out.Materials = settings.Materials ? settings.Materials : std::make_shared<ToonMaterialGenerator>();
    out.Conversion = gltf::Handedness::NegateX;
    // An avatar lights nobody's room.
    out.ImportLights = false;
    return out;
}

/// The real bone of each humanoid bone. A bone whose node the shown scene leaves out has no object; a required one
/// makes the avatar unusable.
PerHumanBone<Transform*> Skeleton(const VrmDocument& vrm, const gltf::ImportedInstance& instance)
{
    PerHumanBone<Transform*> skeleton{};
    for (std::size_t i = 0; i < HumanBoneCount; ++i) {
        const int node = vrm.HumanBones[i];
        if (node < 0)
            continue;
        if (Object* object = instance.Nodes[static_cast<std::size_t>(node)].Get())
            skeleton[i] = &object->Transform;
        else if (IsRequiredHumanBone(static_cast<HumanBone>(i)))
            throw VrmError(fmt::format("the humanoid's {} bone is not in the scene that the file shows",
                                       HumanBoneName(static_cast<HumanBone>(i))));
    }
    return skeleton;
}

/// An import that waited may find its avatar destroyed meanwhile, by a scene load, say.
void CheckStillThere(const gltf::ImportedInstance& instance)
{
    if (!instance.Root)
        throw VrmError("the avatar was destroyed while it was being imported");
}

/// Resumes on the next unit of work.
Task<> Checkpoint(gltf::SliceClock& clock, const gltf::ImportedInstance& instance)
{
    co_await clock.Checkpoint();
    CheckStillThere(instance);
}

/// Makes the rig, the face and the springs, a unit of main-thread work each.
Task<std::unique_ptr<VrmRuntime>> MakeRuntime(const VrmDocument& vrm, const gltf::ImportedInstance& instance,
                                              gltf::SliceClock& clock)
{
    Transform& root = instance.Root->Transform;
    auto rig = std::make_unique<ControlRig>(root, Skeleton(vrm, instance));
    co_await Checkpoint(clock, instance);
    auto expressions = std::make_unique<Expressions>(vrm, instance.Nodes, instance.FileMaterials);
    co_await Checkpoint(clock, instance);
    auto springs = std::make_unique<SpringBones>(vrm, instance.Nodes, root);
    co_await Checkpoint(clock, instance);
    co_return std::make_unique<VrmRuntime>(std::move(rig), std::move(expressions), std::move(springs));
}

std::string RootName(const VrmDocument& vrm)
{
    return vrm.Meta.Name.empty() ? "VRM" : vrm.Meta.Name;
}

/// Takes away what a failed or abandoned import made.
struct Leftovers {
    Ref<Object> Root;
    bool Kept = false;
    ~Leftovers()
    {
        if (!Kept && Root)
            Destroy(Root.Get());
    }
};

} // namespace

Task<ImportedVrm> ImportVrm(Bytes vrm10, VrmImportSettings settings)
{
    // The description is read and checked before any object is made, so that a file it refuses costs no frames.
    Parsed parsed = co_await Workers::Run([bytes = std::move(vrm10)] {
        auto document = std::make_shared<const gltf::Document>(gltf::ReadDocument(bytes));
        auto vrm = std::make_shared<const VrmDocument>(ReadVrmDocument(*document));
        return Parsed{std::move(document), std::move(vrm)};
    });
    const int thumbnailImage = parsed.Vrm->Meta.ThumbnailImage;
    auto thumbnailJob = StartThumbnail(parsed.Gltf, thumbnailImage);

    gltf::ImportedInstance instance = co_await gltf::ImportDocument(parsed.Gltf, GltfSettings(settings));
    Leftovers leftovers{instance.Root};
    auto thumbnail = co_await FinishThumbnail(thumbnailJob, thumbnailImage);
    CheckStillThere(instance);

    gltf::SliceClock clock(settings.Budget);
    clock.Resume();
    Object& root = *instance.Root;
    root.Name = RootName(*parsed.Vrm);
    auto runtime = co_await MakeRuntime(*parsed.Vrm, instance, clock);
    auto& vrmInstance = root.AddComponent<VrmInstance>(parsed.Vrm, std::move(runtime), std::move(thumbnail));
    root.AddComponent<HumanoidAnimator>(vrmInstance.Runtime()->ControlRig());
    instance.ShowMeshes();
    leftovers.Kept = true;
    co_return ImportedVrm{instance.Root, instance.Timings.With(clock.Finish())};
}

} // namespace engine::vrm
