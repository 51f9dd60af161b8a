// How much work an avatar's load is, and how long it holds the main thread in one frame. Each sample is a VRM 0.x file,
// so a load is its migration to 1.0 on a worker and then the import with its textures, to the avatar on show.
//
//   vrm_load_bench [--runs N] [--avatar PATH]...
//
// The avatars default to $QUAMEL_SAMPLES/avatars/vrm0_godette.vrm and vrm0_cool_spaguetti.vrm. The work is measured
// without a frame budget and with frames stepping back to back, so that it counts what the load does and not its waits
// for the next frame; the slices are measured in a second load with the budget of 1 ms a frame, both the importer's own
// figure outside GL and each frame's whole main-thread work before drawing, less the GL time of its draw stage, so
// the import's uploads stay in it. A software renderer makes uploads slow, so the work is also given without them.

#include "BenchSupport.h"

#include "Core/Context.h"
#include "Core/Files.h"
#include "Core/FrameBudget.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "Core/Workers.h"
#include "Render/Graphics.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Vrm/VrmImporter.h"
#include "Vrm/VrmMigration.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double FrameSeconds = 1.0 / 72;
constexpr double LoadTimeoutSeconds = 60;

struct Goal {
    const char* File;
    double WorkMs;
};

/// The most work that a load of each sample may be.
constexpr Goal Goals[] = {{"vrm0_godette.vrm", 39.5}, {"vrm0_cool_spaguetti.vrm", 68}};

struct Options {
    int Runs = 9;
    std::vector<fs::path> Avatars;
};

Options Parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--runs")
            options.Runs = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--avatar")
            options.Avatars.emplace_back(argv[i + 1]);
    }
    if (options.Avatars.empty())
        if (const char* samples = std::getenv("QUAMEL_SAMPLES"))
            for (const Goal& goal : Goals)
                options.Avatars.push_back(fs::path(samples) / "avatars" / goal.File);
    return options;
}

struct Run {
    bool Loaded = false;
    double MigrationMs = 0;
    double WorkMs = 0;
    double GlMs = 0;
    double ImporterSliceOutsideGlMs = 0;
    double ImporterSliceMs = 0;
    double FrameOutsideGlMs = 0;
};

engine::Task<> Load(engine::Bytes vrm0, engine::FrameBudget* budget, Run& run, engine::Ref<engine::Object>& root)
{
    const Clock::time_point start = Clock::now();
    engine::Bytes vrm1 =
        co_await engine::Workers::Run([vrm0 = std::move(vrm0)] { return engine::vrm::MigrateVrm0ToVrm1(vrm0); });
    run.MigrationMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    engine::vrm::VrmImportSettings settings;
    settings.Budget = budget;
    const engine::vrm::ImportedVrm imported = co_await engine::vrm::ImportVrm(std::move(vrm1), std::move(settings));
    run.WorkMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.GlMs = imported.Timings.Gl * 1000;
    run.ImporterSliceMs = imported.Timings.LongestSlice * 1000;
    run.ImporterSliceOutsideGlMs = imported.Timings.LongestSliceOutsideGl * 1000;
    root = imported.Root;
    run.Loaded = true;
}

/// One load to the avatar on show, frames running back to back.
Run LoadOnce(engine::Engine& engine, const engine::Bytes& file, bool budgeted)
{
    bench::FrameWatch watch(engine);
    engine::FrameBudget budget(0.001);
    Run run;
    engine::Ref<engine::Object> root;
    bool done = false;
    engine::Spawn([](engine::Task<> load, bool* finished) -> engine::Task<> {
        try {
            co_await load;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "the load failed: %s\n", error.what());
        }
        *finished = true;
    }(Load(file, budgeted ? &budget : nullptr, run, root), &done));
    const Clock::time_point start = Clock::now();
    while (!done && std::chrono::duration<double>(Clock::now() - start).count() < LoadTimeoutSeconds)
        engine.Frame(FrameSeconds);
    run.FrameOutsideGlMs = watch.LongestOutsideGlMs;
    if (root)
        engine::Destroy(root.Get());
    engine.Frame(FrameSeconds);
    return run;
}

double Median(std::vector<double> values)
{
    std::ranges::sort(values);
    return values[values.size() / 2];
}

double GoalOf(const fs::path& avatar)
{
    for (const Goal& goal : Goals)
        if (avatar.filename() == goal.File)
            return goal.WorkMs;
    return 0;
}

bool Measure(engine::Engine& engine, const fs::path& avatar, const engine::Bytes& file, int runs)
{
    std::vector<double> work;
    std::vector<double> migration;
    std::vector<double> outsideGl;
    double importerSlice = 0;
    double importerSliceWithGl = 0;
    double frame = 0;
    for (int i = 0; i < runs; ++i) {
        const Run unbudgeted = LoadOnce(engine, file, false);
        const Run budgeted = LoadOnce(engine, file, true);
        if (!unbudgeted.Loaded || !budgeted.Loaded)
            return false;
        work.push_back(unbudgeted.WorkMs);
        migration.push_back(unbudgeted.MigrationMs);
        outsideGl.push_back(unbudgeted.WorkMs - unbudgeted.GlMs);
        importerSlice = std::max(importerSlice, budgeted.ImporterSliceOutsideGlMs);
        importerSliceWithGl = std::max(importerSliceWithGl, budgeted.ImporterSliceMs);
        frame = std::max(frame, budgeted.FrameOutsideGlMs);
    }
    std::printf("\n%s, %d runs\n", avatar.filename().c_str(), runs);
    std::printf("%-50s %10.1f   (goal: %.1f)\n", "load's work, migration included, median ms", Median(work),
                GoalOf(avatar));
    std::printf("%-50s %10.1f\n", "load's work, fastest ms", *std::ranges::min_element(work));
    std::printf("%-50s %10.1f\n", "load's work, slowest ms", *std::ranges::max_element(work));
    std::printf("%-50s %10.1f\n", "of which the migration, median ms", Median(migration));
    std::printf("%-50s %10.1f\n", "load's work less its GL uploads, median ms", Median(outsideGl));
    std::printf("%-50s %10.2f   (goal: 2)\n", "longest importer slice ms, outside GL", importerSlice);
    std::printf("%-50s %10.2f\n", "longest importer slice ms, GL uploads included", importerSliceWithGl);
    std::printf("%-50s %10.2f\n", "longest frame's own work ms, uploads included", frame);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    if (options.Avatars.empty()) {
        std::fprintf(stderr, "no avatar to load: set QUAMEL_SAMPLES or pass --avatar PATH\n");
        return 1;
    }
    const fs::path dataDir = fs::temp_directory_path() / "vrm-load-bench";
    const auto running = bench::StartEngine(dataDir);
    if (!running)
        return 1;
    engine::Engine& engine = *running;
    for (const fs::path& avatar : options.Avatars) {
        const auto read = engine::Files::ReadBytes(avatar);
        if (!read) {
            std::fprintf(stderr, "cannot read %s\n", avatar.c_str());
            return 1;
        }
        const engine::Bytes file(read->begin(), read->end());
        // A first load warms the shader cache and the allocator, as the program's start would.
        (void)LoadOnce(engine, file, false);
        if (!Measure(engine, avatar, file, options.Runs)) {
            std::fprintf(stderr, "%s did not load; see the log above\n", avatar.c_str());
            return 1;
        }
    }
    fs::remove_all(dataDir);
    return 0;
}
