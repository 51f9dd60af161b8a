// What casts cost against a world-sized mesh: a 200k-triangle terrain, baked, with rays and sweeps of the sizes
// the player rig uses (ground probes 50 m down, a 0.25 m capsule walking a few centimetres a frame).

#include "Physics/BakedMesh.h"
#include "Physics/BoxCollider.h"
#include "Physics/MeshCollider.h"
#include "Physics/Physics.h"
#include "Scene/Engine.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>

namespace {

// Times physics queries and the bake on one generated terrain. BakeTerrain bakes its own copies;
// the other benchmarks share a Stage made on first use, and the casts step through its fixed list
// of spots, one per iteration. TakeUpTransforms leaves its boxes in that shared world, so it is
// registered after the casts, which then meet the terrain alone.
constexpr int Cells = 317; // 317 x 317 squares, two triangles each: 200,978 triangles
constexpr float Size = 200;
constexpr int Samples = 4096;

// The height stays within 1.8 m of zero, the sum of both amplitudes. The mesh's vertices and the
// casting spots both come from here, but between vertices the mesh is flat triangles, so a spot
// can lie slightly above or below the surface; the ground probes therefore start 0.1 m higher.
float Hills(float x, float z)
{
    return 1.5F * std::sin(x * 0.21F) * std::cos(z * 0.17F) + 0.3F * std::sin(x * 1.3F + z * 0.9F);
}

engine::CollisionMesh Terrain()
{
    engine::CollisionMesh mesh;
    // A row of 317 squares needs 318 vertices, 101,124 in all. Column 0 lands at x = -100 and
    // column 317 at x = 100.
    const int side = Cells + 1;
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            const float x = (static_cast<float>(column) / Cells - 0.5F) * Size;
            const float z = (static_cast<float>(row) / Cells - 0.5F) * Size;
            mesh.Positions.emplace_back(x, Hills(x, z), z);
        }
    for (int row = 0; row < Cells; ++row)
        for (int column = 0; column < Cells; ++column) {
            // Row 1, column 2 gives corner 1 * 318 + 2 = 320 and above 638, so the square becomes
            // (320, 638, 321) and (321, 638, 639). Both triangles wind so that their normals point
            // up; swapping two indices would turn one over.
            const auto corner = static_cast<std::uint32_t>(row * side + column);
            const auto above = corner + static_cast<std::uint32_t>(side);
            mesh.Indices.insert(mesh.Indices.end(), {corner, above, corner + 1, corner + 1, above, above + 1});
        }
    return mesh;
}

/// One engine with the terrain in it, and spots on it to cast from.
struct Stage {
    Stage()
    {
        engine::ContextConfig config;
        config.DataDirectory = std::filesystem::temp_directory_path() / "quamel-physics-bench";
        config.InheritProcessEnvironment = false;
        config.ManualClock = true;
        Engine = std::make_unique<engine::Engine>(std::move(config));
        Mesh = engine::BakedMesh::Bake(Terrain());
        Engine->World().Create("terrain").AddComponent<engine::MeshCollider>().Mesh = Mesh;
        // The fixed seed gives each run the same spots, so results can be compared between runs.
        std::mt19937 random(7);
        // Spots stay within 90 m of the centre, 10 m inside the terrain's edge, so the probes and
        // short sweeps have ground beneath them.
        std::uniform_real_distribution<float> across(-0.45F * Size, 0.45F * Size);
        for (int i = 0; i < Samples; ++i) {
            const float x = across(random);
            const float z = across(random);
            Spots.emplace_back(x, Hills(x, z), z);
        }
    }

    std::unique_ptr<engine::Engine> Engine;
    std::shared_ptr<const engine::BakedMesh> Mesh;
    std::vector<glm::vec3> Spots;
};

Stage& Shared()
{
    // Built by the first caller, before its timed loop begins, so the bake and the engine's start
    // are not in the measured time.
    static Stage stage;
    return stage;
}

void BakeTerrain(benchmark::State& state)
{
    const engine::CollisionMesh terrain = Terrain();
    for (auto _ : state) {
        state.PauseTiming();
        // Bake takes its mesh by move, so each iteration needs a new copy, made while the timer is
        // paused.
        engine::CollisionMesh copy = terrain;
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine::BakedMesh::Bake(std::move(copy)));
    }
    state.counters["triangles"] = static_cast<double>(terrain.Indices.size() / 3);
}

void GroundProbe(benchmark::State& state)
{
    Stage& stage = Shared();
    std::size_t next = 0;
    int hits = 0;
    for (auto _ : state) {
        engine::RaycastHit hit;
        // The index wraps after 4096 spots, however many iterations the library picks.
        const glm::vec3 origin = stage.Spots[next++ % Samples] + glm::vec3(0, 0.1F, 0);
        hits += engine::Physics::Raycast(origin, {0, -1, 0}, 50, engine::Physics::AllLayers, hit,
                                         engine::QueryTriggers::Ignore);
    }
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void GroundProbeAllHits(benchmark::State& state)
{
    Stage& stage = Shared();
    std::size_t next = 0;
    engine::RaycastHit buffer[16];
    for (auto _ : state) {
        const glm::vec3 origin = stage.Spots[next++ % Samples] + glm::vec3(0, 0.1F, 0);
        benchmark::DoNotOptimize(engine::Physics::RaycastAll(origin, {0, -1, 0}, 50, engine::Physics::AllLayers, buffer,
                                                             engine::QueryTriggers::Ignore));
    }
}

void LongRayAcross(benchmark::State& state)
{
    Stage& stage = Shared();
    std::size_t next = 0;
    for (auto _ : state) {
        engine::RaycastHit hit;
        const glm::vec3 origin = stage.Spots[next++ % Samples] + glm::vec3(0, 1.6F, 0);
        // Almost level: the ray sinks about 1 m over its 50 m, so it crosses many triangles'
        // surroundings before it hits a hill or leaves the terrain.
        benchmark::DoNotOptimize(
            engine::Physics::Raycast(origin, {0.7F, -0.02F, 0.7F}, 50, engine::Physics::AllLayers, hit));
    }
}

/// The rig's walking sweep: a capsule from the head down to 0.25 m above the ground, a few centimetres a frame.
/// `Sunk` puts its feet into the ground, so the sweep also sorts out what it starts in.
void WalkSweep(benchmark::State& state)
{
    Stage& stage = Shared();
    // The argument is in centimetres. With 30 the lower sphere's centre is 0.5 - 0.3 = 0.2 m up,
    // and its 0.25 m radius reaches 5 cm below the spot; with 0 it clears the spot by 0.25 m.
    const float sunk = static_cast<float>(state.range(0)) / 100;
    std::size_t next = 0;
    int hits = 0;
    for (auto _ : state) {
        engine::RaycastHit hit;
        const glm::vec3 rig = stage.Spots[next++ % Samples];
        const glm::vec3 feet = rig + glm::vec3(0, 0.5F - sunk, 0);
        const glm::vec3 head = rig + glm::vec3(0, 1.35F, 0);
        hits += engine::Physics::CapsuleCast(head, feet, 0.25F, {1, 0, 0.3F}, 0.09F, engine::Physics::AllLayers, hit,
                                             engine::QueryTriggers::Ignore);
    }
    state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

/// What a frame's first query pays to take up the colliders' transforms: 500 boxes, three levels deep, all
/// still or all moving.
void TakeUpTransforms(benchmark::State& state)
{
    Stage& stage = Shared();
    const bool moving = state.range(0) != 0;
    constexpr int Groups = 50;
    constexpr int PerGroup = 10;
    // The library may call this function several times, for each argument and while it settles the
    // iteration count. The static list keeps the 50 * 10 boxes from being created again.
    static std::vector<engine::Transform*> boxes;
    if (boxes.empty()) {
        engine::World& world = stage.Engine->World();
        engine::Object& root = world.Create("crowd");
        for (int group = 0; group < Groups; ++group) {
            engine::Object& parent = world.Create("group", &root.Transform);
            parent.Transform.SetLocalPosition({static_cast<float>(group), 5, 0});
            for (int i = 0; i < PerGroup; ++i) {
                engine::Object& box = world.Create("box", &parent.Transform);
                box.Transform.SetLocalPosition({0, 0, static_cast<float>(i)});
                box.AddComponent<engine::BoxCollider>();
                boxes.push_back(&box.Transform);
            }
        }
    }
    float offset = 0;
    for (auto _ : state) {
        if (moving) {
            state.PauseTiming();
            offset += 0.01F;
            // The offset grows by 1 cm an iteration, so each box really has a new position to take
            // up; z is kept because it spaces the boxes within their group.
            for (engine::Transform* box : boxes)
                box->SetLocalPosition({offset, 0, box->LocalPosition().z});
            state.ResumeTiming();
        }
        engine::Physics::SyncTransforms();
    }
    state.counters["colliders"] = static_cast<double>(boxes.size());
}

} // namespace

BENCHMARK(BakeTerrain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(GroundProbe)->Unit(benchmark::kMicrosecond);
BENCHMARK(GroundProbeAllHits)->Unit(benchmark::kMicrosecond);
BENCHMARK(LongRayAcross)->Unit(benchmark::kMicrosecond);
BENCHMARK(WalkSweep)->Arg(0)->Arg(30)->Unit(benchmark::kMicrosecond);
BENCHMARK(TakeUpTransforms)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
