// How long a world that is already in the cache takes to be on show, and how long the import holds the main
// thread in one frame. The world is the samples' cube room, packed with a manifest into an archive and loaded once
// to fill the cache; each measured run then goes from `LoadFromLocalPath` to its callback, frames stepping at the
// program's 72 Hz with a camera drawing the world, as in a headset.
//
//   world_load_bench [--runs N] [--scene PATH]
//
// The scene defaults to $QUAMEL_SAMPLES/scenes/cube-room.glb. The importer's slices are its own measure, with and
// without its uploads to the GPU (which a software renderer makes slow); the frame figure is each frame's work
// before drawing, less the GL time of its draw stage, so the import's uploads stay in it.

#include "BenchSupport.h"

#include "Core/Context.h"
#include "Core/Files.h"
#include "Core/Lifetime.h"
#include "Core/Log.h"
#include "Core/Zip.h"
#include "Render/Camera.h"
#include "Render/Graphics.h"
#include "Render/RenderTexture.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Worlds/WorldLoader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double FrameSeconds = 1.0 / 72;
constexpr int PictureWidth = 1280;
constexpr int PictureHeight = 720;
constexpr double LoadTimeoutSeconds = 60;
constexpr const char* CacheKey = "bench-cube-room";
constexpr const char* Manifest =
    R"({"name":"Cube Room","interactables":[{"id":"a","type":"spawn","pos":{"x":0,"y":0,"z":0}}]})";

struct Options {
    int Runs = 9;
    fs::path Scene;
};

Options Parse(int argc, char** argv)
{
    Options options;
    if (const char* samples = std::getenv("QUAMEL_SAMPLES"))
        options.Scene = fs::path(samples) / "scenes/cube-room.glb";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--runs")
            options.Runs = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--scene")
            options.Scene = argv[i + 1];
    }
    return options;
}

struct Run {
    double Milliseconds = 0;
    double LongestSliceMs = 0;
    double LongestOutsideGlMs = 0;
    double ImportOutsideGlMs = 0;
    bool Loaded = false;
};

Run LoadOnce(engine::Engine& engine, quamel::WorldLoader& loader, const fs::path& archive)
{
    bench::FrameWatch watch(engine);
    Run run;
    bool done = false;
    engine::Object* root = nullptr;
    const Clock::time_point start = Clock::now();
    loader.LoadFromLocalPath(archive.string(), CacheKey, [&](auto manifest, engine::Object* world) {
        run.Milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        run.Loaded = manifest.has_value();
        root = world;
        done = true;
    });
    while (!done && std::chrono::duration<double>(Clock::now() - start).count() < LoadTimeoutSeconds)
        engine.Frame(FrameSeconds);
    run.LongestSliceMs = loader.LastImportTimings().LongestSlice * 1000;
    run.ImportOutsideGlMs = loader.LastImportTimings().LongestSliceOutsideGl * 1000;
    run.LongestOutsideGlMs = watch.LongestOutsideGlMs;
    engine::Destroy(root);
    engine.Frame(FrameSeconds);
    return run;
}

double Median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

void AddCamera(engine::World& world)
{
    auto& camera = world.Create("Camera").AddComponent<engine::Camera>();
    camera.Transform().SetPosition({0, 1.6F, 0});
    engine::RenderTextureDesc desc;
    desc.Width = PictureWidth;
    desc.Height = PictureHeight;
    camera.TargetTexture = std::make_shared<engine::RenderTexture>(desc);
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    const auto scene = engine::Files::ReadBytes(options.Scene);
    if (!scene) {
        std::fprintf(stderr, "no scene to load: set QUAMEL_SAMPLES or pass --scene PATH\n");
        return 1;
    }
    const fs::path dataDir = fs::temp_directory_path() / "world-load-bench";
    const auto running = bench::StartEngine(dataDir);
    if (!running)
        return 1;
    engine::Engine& engine = *running;
    const fs::path archive = dataDir / "cube-room.quamelworld";
    fs::create_directories(dataDir);
    engine::Zip::Write(archive, {{"scene.glb", engine::Bytes(scene->begin(), scene->end())},
                                 {"manifest.json", engine::Bytes(Manifest, Manifest + std::strlen(Manifest))}});
    AddCamera(engine.World());
    auto& loader = engine.World().Create("WorldLoader").AddComponent<quamel::WorldLoader>();

    const Run filling = LoadOnce(engine, loader, archive);
    if (!filling.Loaded) {
        std::fprintf(stderr, "the world did not load; see the log above\n");
        return 1;
    }
    std::vector<double> times;
    double longestSlice = 0;
    double longestOutsideGl = 0;
    double importOutsideGl = 0;
    for (int i = 0; i < options.Runs; ++i) {
        const Run run = LoadOnce(engine, loader, archive);
        if (!run.Loaded) {
            std::fprintf(stderr, "run %d did not load\n", i + 1);
            return 1;
        }
        times.push_back(run.Milliseconds);
        longestSlice = std::max(longestSlice, run.LongestSliceMs);
        longestOutsideGl = std::max(longestOutsideGl, run.LongestOutsideGlMs);
        importOutsideGl = std::max(importOutsideGl, run.ImportOutsideGlMs);
    }
    std::printf("\ncached world, %s, %d runs at %.0f Hz\n", options.Scene.filename().c_str(), options.Runs,
                1 / FrameSeconds);
    std::printf("%-44s %10.1f   (goal: 300)\n", "load to callback, median ms", Median(times));
    std::printf("%-44s %10.1f\n", "load to callback, slowest ms", *std::ranges::max_element(times));
    std::printf("%-44s %10.2f   (goal: 2)\n", "longest importer slice ms, outside GL", importOutsideGl);
    std::printf("%-44s %10.2f\n", "longest importer slice ms, GL uploads included", longestSlice);
    std::printf("%-44s %10.2f\n", "longest frame's own work ms, uploads included", longestOutsideGl);
    fs::remove_all(dataDir);
    return 0;
}
