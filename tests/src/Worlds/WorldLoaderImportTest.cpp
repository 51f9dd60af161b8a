/*
 * Loads worlds through the whole path from archive to scene and checks the root, the anchors, the
 * colliders and the fallback for broken models. A helper packs a model and a manifest under a key,
 * starts the load and waits for its callback; using a key again leads to the cache. Small models
 * are built in memory, while larger samples are read from disk when they are there. The collider
 * pass is also run by itself on hand-made objects, where its progress can be counted step by step.
 */
#include "Core/Files.h"
#include "Core/Zip.h"
#include "Physics/BoxCollider.h"
#include "Physics/MeshCollider.h"
#include "Physics/Physics.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Render/SkinnedMeshRenderer.h"
#include "Scene/Object.h"
#include "WorldLoadOutcome.h"
#include "Worlds/WorldLoader.h"
#include "support/EngineFixture.h"
#include "support/GlbBytes.h"
#include "support/Samples.h"

#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include <filesystem>
#include <set>

using namespace engine;
using quamel::WorldLoader;
namespace fs = std::filesystem;

namespace {

/// One node holding a triangle, so that the world has a mesh to collide with.
Bytes TriangleGlb()
{
    // Nine floats make three corners in the plane y = 0 and take 36 bytes. The JSON below repeats
    // this as the byte lengths, the count of 3 and the min and max, so a change here must be
    // carried over there.
    const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 0, 1};
    Bytes bin(positions.size() * sizeof(float));
    std::memcpy(bin.data(), positions.data(), bin.size());
    return testing_support::MakeGlb(
        R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
            "nodes":[{"name":"Floor","mesh":0}],
            "meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],
            "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3",
                          "min":[0,0,0],"max":[1,0,1]}],
            "bufferViews":[{"buffer":0,"byteLength":36}],
            "buffers":[{"byteLength":36}]})",
        bin);
}

// The scale is pasted in as raw JSON and must be a valid number. The list holds one complete
// anchor, one with an empty id, which the loader leaves out, and one without position or rotation,
// which it still creates.
std::string ManifestWithScale(const std::string& scale)
{
    return R"({"name":"Scaled","world_scale":)" + scale +
           R"(,"interactables":[{"id":"main","type":"mirror","pos":{"x":1,"y":2,"z":3},"rot_y":30},
                                {"id":"","type":"sit"},{"id":"lonely","type":"spawn"}]})";
}

using Outcome = testing_support::WorldLoadOutcome;

class WorldLoaderImport : public testing_support::EngineFixture {
protected:
    WorldLoader& Loader()
    {
        if (!_loader)
            _loader = &World().Create("WorldLoader").AddComponent<WorldLoader>();
        return *_loader;
    }

    // The key names both the archive and the cache folder, so a repeated key rewrites the archive
    // but takes the extracted files from the cache.
    Outcome Load(const Bytes& scene, const std::string& manifest, const std::string& key)
    {
        const fs::path archive = DataDir / (key + ".quamelworld");
        Zip::Write(archive, {{"scene.glb", scene}, {"manifest.json", Bytes(manifest.begin(), manifest.end())}});
        Outcome outcome;
        Loader().LoadFromLocalPath(archive.string(), key, outcome.Recorder());
        EXPECT_TRUE(RunUntil([&] { return outcome.Calls > 0; }, 30)) << "the load never called back";
        // The recorder points at this local, so the outcome is handed back only after waiting for
        // the callback that writes to it.
        return outcome;
    }

    // Searches direct children only and returns the first match, or null when there is none.
    static Object* Child(Object& parent, std::string_view name)
    {
        for (Transform* child : parent.Transform.Children())
            if (child->Owner().Name == name)
                return &child->Owner();
        return nullptr;
    }

    WorldLoader* _loader = nullptr;
};

TEST_F(WorldLoaderImport, WorldScaleAppliesToTheRootAndTheAnchorsUnderIt)
{
    struct Case {
        std::string Scale;
        float Applied;
        bool Logs;
    };
    // Zero and negative scales count as 1, and 1.00005 is close enough to 1 to be left alone. The
    // case of 2 must stay last: its log line remains in the log, so a later case expecting none
    // would find it.
    const std::vector<Case> cases = {{"0", 1, false}, {"-1", 1, false}, {"1.00005", 1, false}, {"2", 2, true}};
    int key = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Scale);
        const Outcome outcome = Load(TriangleGlb(), ManifestWithScale(test.Scale), "scale-" + std::to_string(++key));
        ASSERT_TRUE(outcome.Manifest);
        ASSERT_NE(outcome.Root, nullptr);
        Object& root = *outcome.Root;
        EXPECT_EQ(root.Name, "WorldRoot");
        EXPECT_EQ(root.Transform.Parent(), nullptr);
        EXPECT_EQ(root.Transform.LocalScale(), glm::vec3(test.Applied));
        EXPECT_EQ(Logged("[WorldLoader] world_scale=2.000 applied to WorldRoot"), test.Logs);

        Object* mirror = Child(root, "[QUAMEL_mirror]_main");
        // The manifest's z is negated on the way in and the root's scale then multiplies the
        // position: (1, 2, 3) at scale 2 ends up at (2, 4, -6).
        ASSERT_NE(mirror, nullptr);
        EXPECT_TRUE(
            glm::all(glm::epsilonEqual(mirror->Transform.Position(), glm::vec3(1, 2, -3) * test.Applied, 1e-4F)));
        // The turn is mirrored along with z: rot_y 30 becomes a yaw of 180 - 30 = 150, and the
        // scale has no part in it.
        EXPECT_NEAR(Rotation::YawOf(mirror->Transform.Forward()), 150, 1e-3);
        EXPECT_NE(Child(root, "[QUAMEL_spawn]_lonely"), nullptr);
        EXPECT_EQ(Child(root, "[QUAMEL_sit]_"), nullptr);
        EXPECT_EQ(root.Transform.Children().size(), 3U) << "the scene and two anchors";
    }
    EXPECT_TRUE(Logged("[WorldLoader:timing] manifest parse: "));
    EXPECT_TRUE(Logged("[WorldLoader:timing] GLB load + collider bake: "));
    EXPECT_TRUE(Logged("[WorldLoader:timing] world scale apply: "));
    EXPECT_TRUE(Logged("[WorldLoader:timing] TOTAL post-cache-hit: "));
}

TEST_F(WorldLoaderImport, ImportedGeometryIsCollidable)
{
    const Outcome outcome = Load(TriangleGlb(), R"({"name":"Floor"})", "floor");
    ASSERT_TRUE(outcome.Manifest);
    EXPECT_EQ(outcome.Manifest->name, "Floor");
    // A manifest that leaves the list out still delivers one, present but empty.
    EXPECT_TRUE(outcome.Manifest->interactables && outcome.Manifest->interactables->empty());
    EXPECT_TRUE(Logged("[WorldLoader] auto-attached 1 MeshCollider(s) to GLB "
                       "geometry (async-baked across 1 unique "
                       "meshes)."));
    // The ray is cast with no step after the load, so the transforms are passed on to the physics
    // by hand first.
    Physics::SyncTransforms();
    RaycastHit hit;
    // The triangle is imported with z negated: it covers x 0..1, z -1..0.
    EXPECT_TRUE(Physics::Raycast({0.2F, 1, -0.2F}, {0, -1, 0}, 5, Physics::AllLayers, hit));
}

TEST_F(WorldLoaderImport, BrokenOrHostileModelsEndInTheFallbackWithTheirMessage)
{
    Bytes truncated = TriangleGlb();
    // The 20 bytes come off the end of the binary chunk, while the lengths in the headers still
    // promise all of it.
    truncated.resize(truncated.size() - 20);
    Bytes forgedLength = TriangleGlb();
    // A GLB header takes 12 bytes and the length of the first chunk follows in little-endian
    // order. With its three low bytes set, the JSON chunk claims 16777215 bytes, far more than the
    // file has.
    forgedLength[12] = 0xFF;
    forgedLength[13] = 0xFF;
    forgedLength[14] = 0xFF;
    // A hundred thousand open brackets nest arrays so deeply that a parser recursing without a
    // limit would run out of stack.
    std::string deep(100000, '[');
    const std::vector<std::pair<std::string, Bytes>> models = {
        {"truncated", truncated},
        {"forged-length", forgedLength},
        {"deep-json", testing_support::MakeGlb(R"({"asset":{"version":"2.0"},"x":)" + deep)},
        {"empty", {}},
    };
    for (const auto& [name, bytes] : models) {
        // The name is also the key, so each model has its own cache folder and the path in the
        // expected message belongs to this model alone.
        SCOPED_TRACE(name);
        const Outcome outcome = Load(bytes, R"({"name":"Broken"})", name);
        EXPECT_FALSE(outcome.Manifest);
        EXPECT_EQ(outcome.Root, nullptr);
        EXPECT_TRUE(Logged("[QUAMEL] GLB load failed at " + (DataDir / "worlds" / name / "scene.glb").string()));
    }
}

class SampleScenes : public WorldLoaderImport, public testing::WithParamInterface<const char*> {};

TEST_P(SampleScenes, LoadAsWorldsAndTheSecondTimeFromTheCache)
{
    const auto path = testing_support::SamplePath(GetParam());
    if (!path)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    const auto bytes = *Files::ReadBytes(*path);
    const Bytes scene(bytes.begin(), bytes.end());
    const std::string key = path->stem().string();
    const std::string manifest =
        R"({"name":"Sample","interactables":[{"id":"a","type":"spawn","pos":{"x":0,"y":0,"z":0}}]})";

    const Outcome first = Load(scene, manifest, key);
    ASSERT_TRUE(first.Manifest);
    Destroy(first.Root);
    Step();
    // Same key, so this load must find the folder extracted by the first one, and the scene is
    // built again from the cached files.
    const Outcome cached = Load(scene, manifest, key);
    ASSERT_TRUE(cached.Manifest);
    EXPECT_TRUE(Logged("[WorldLoader] cache hit for hash=" + key + "; skipping copy + extract."));
    std::vector<MeshRenderer*> renderers;
    cached.Root->GetComponentsInChildren(renderers, true);
    EXPECT_FALSE(renderers.empty());
    // Colliders must be there after a cache hit too, since they are made on each load and are no
    // part of the extracted files.
    for (MeshRenderer* renderer : renderers)
        EXPECT_NE(renderer->Object().GetComponent<Collider>(), nullptr) << renderer->Object().Path();
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleScenes, testing::Values("scenes/cube-room.glb", "scenes/home-theater.glb"),
                         [](const auto& info) {
                             std::string name = std::filesystem::path(info.param).stem().string();
                             // Test names may hold only letters, digits and underscores, so
                             // "cube-room" becomes "cuberoom".
                             std::erase(name, '-');
                             return name;
                         });

// The collider pass is a static coroutine that works on any root, so these tests need no loader
// and no archive.
class WorldColliders : public testing_support::EngineFixture {};

TEST_F(WorldColliders, BakesEachDistinctMeshOnceAndAttachesEightATurn)
{
    Object& root = World().Create("Imported");
    const std::vector<std::shared_ptr<Mesh>> shared = {Primitives::Get(PrimitiveType::Cube),
                                                       Primitives::Get(PrimitiveType::Sphere),
                                                       Primitives::Get(PrimitiveType::Capsule)};
    std::vector<Object*> filters;
    // Twenty objects share three meshes. Those at 0, 5, 10 and 15 are inactive, yet they must get
    // a collider like the rest.
    for (int i = 0; i < 20; ++i) {
        Object& object = World().Create("m" + std::to_string(i), &root.Transform);
        object.AddComponent<MeshRenderer>().Mesh = shared[i % 3];
        object.SetActive(i % 5 != 0);
        filters.push_back(&object);
    }
    // Three objects the pass has to leave out: one that already has a collider, one with a skinned
    // mesh, and one whose renderer has no mesh. None of them is in filters, so the counts below
    // stay at twenty.
    Object& boxed = World().Create("boxed", &root.Transform);
    boxed.AddComponent<MeshRenderer>().Mesh = shared[0];
    boxed.AddComponent<BoxCollider>();
    Object& skinned = World().Create("skinned", &root.Transform);
    skinned.AddComponent<SkinnedMeshRenderer>().SharedMesh = shared[1];
    World().Create("empty", &root.Transform).AddComponent<MeshRenderer>();

    const auto attached = [&] {
        return std::ranges::count_if(filters, [](Object* o) { return o->GetComponent<MeshCollider>() != nullptr; });
    };
    bool done = false;
    // The lambda captures nothing and takes references as parameters because the closure dies at
    // the end of this statement, while the coroutine runs on. Captures would then dangle; the
    // parameters live in the coroutine's frame and refer to locals of the test, which must outlive
    // it.
    Spawn([](Object& root, bool& done) -> Task<> {
        co_await WorldLoader::AutoCollideMeshesAsync(root);
        done = true;
    }(root, done));
    // How many steps the bake needs is not fixed, so the test waits for the first batch and counts
    // single steps from there: 8, 16, then the last 4.
    ASSERT_TRUE(RunUntil([&] { return attached() > 0; }));
    EXPECT_EQ(attached(), 8);
    Step();
    EXPECT_EQ(attached(), 16);
    Step();
    EXPECT_EQ(attached(), 20);
    EXPECT_TRUE(RunUntil([&] { return done; }));

    std::set<const BakedMesh*> baked;
    for (Object* object : filters)
        baked.insert(object->GetComponent<MeshCollider>()->Mesh.get());
    // Objects with the same mesh must share one baked result, so twenty colliders hold three
    // different pointers. The next check makes sure that null is not one of them.
    EXPECT_EQ(baked.size(), 3U);
    EXPECT_EQ(baked.count(nullptr), 0U);
    EXPECT_EQ(boxed.GetComponent<MeshCollider>(), nullptr);
    EXPECT_EQ(skinned.GetComponent<Collider>(), nullptr);
    EXPECT_TRUE(Logged("[WorldLoader] auto-attached 20 MeshCollider(s) to GLB "
                       "geometry (async-baked across 3 unique "
                       "meshes)."));
}

TEST_F(WorldColliders, WorldWithoutBareMeshesNeedsNoBake)
{
    Object& root = World().Create("Imported");
    Object& boxed = World().Create("boxed", &root.Transform);
    boxed.AddComponent<MeshRenderer>().Mesh = Primitives::Get(PrimitiveType::Cube);
    boxed.AddComponent<BoxCollider>();
    // The only mesh here already has a collider, so the pass must still finish, but without
    // reporting any attachment.
    Await(WorldLoader::AutoCollideMeshesAsync(root));
    EXPECT_FALSE(Logged("auto-attached"));
}

} // namespace
