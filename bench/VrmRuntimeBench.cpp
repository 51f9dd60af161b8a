// What posing an avatar costs the main thread each frame: the control rig written onto the skeleton, the
// expressions applied and the springs stepped (`VrmRuntime::Process`), while the avatar walks a circle, turns its
// head and arms, blinks, talks and smiles, as a user's avatar does in a room. Each sample avatar is migrated and
// imported once, then posed frame after frame at 72 Hz.
//
//   vrm_runtime_bench [--frames N] [--avatar PATH]...
//
// The avatars default to $QUAMEL_SAMPLES/avatars/vrm0_godette.vrm and vrm0_cool_spaguetti.vrm.

#include "Core/Context.h"
#include "Core/Files.h"
#include "Core/Task.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Vrm/VrmImporter.h"
#include "Vrm/VrmInstance.h"
#include "Vrm/VrmMigration.h"
#include "Vrm/VrmVersion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both the step given to `Process` and the clock behind `Move`, so the motion advances 1/72 s a
// call however fast the loops really run.
constexpr float FrameSeconds = 1.0F / 72;
constexpr double GoalMicros = 11.5;
// Posed but not timed: 300 frames are about 4.2 s of simulated motion.
constexpr int WarmUpFrames = 300;
constexpr double ImportTimeoutSeconds = 60;

struct Options {
    int Frames = 20000;
    std::vector<fs::path> Avatars;
};

Options Parse(int argc, char** argv)
{
    Options options;
    // Arguments are read in pairs, so a last flag without a value is ignored, and an unknown flag
    // is skipped along with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        // `atoi` gives 0 for text that is no number, which the floor raises to 100. The floor also
        // keeps the sample list in `Measure` from being empty.
        if (flag == "--frames")
            options.Frames = std::max(100, std::atoi(argv[i + 1]));
        else if (flag == "--avatar")
            options.Avatars.emplace_back(argv[i + 1]);
    }
    if (options.Avatars.empty())
        if (const char* samples = std::getenv("QUAMEL_SAMPLES"))
            for (const char* name : {"vrm0_godette.vrm", "vrm0_cool_spaguetti.vrm"})
                options.Avatars.push_back(fs::path(samples) / "avatars" / name);
    return options;
}

// Runs the asynchronous import to its end by stepping engine frames from here. The result is empty
// when the file cannot be read, the import throws or the time runs out.
std::optional<engine::vrm::ImportedVrm> Import(engine::Engine& engine, const fs::path& path)
{
    const auto file = engine::Files::ReadBytes(path);
    if (!file)
        return std::nullopt;
    engine::Bytes bytes(file->begin(), file->end());
    // Only a 0.x file is migrated, here on the calling thread; any other version goes to the
    // importer as it is.
    if (engine::vrm::SniffVrmVersion(bytes) == engine::vrm::VrmVersion::Vrm0X)
        bytes = engine::vrm::MigrateVrm0ToVrm1(bytes);
    std::optional<engine::vrm::ImportedVrm> result;
    bool done = false;
    // The lambda captures nothing and takes its state as parameters: a coroutine keeps its
    // parameters in its own frame, while the closure object is gone once this statement ends.
    engine::Spawn(
        [](engine::Bytes vrm, std::optional<engine::vrm::ImportedVrm>* out, bool* finished) -> engine::Task<> {
            // A failure is caught here so that the flag below is still set; otherwise the loop
            // would keep stepping frames until the timeout.
            try {
                out->emplace(co_await engine::vrm::ImportVrm(std::move(vrm), {}));
            } catch (const std::exception& error) {
                std::fprintf(stderr, "import failed: %s\n", error.what());
            }
            *finished = true;
        }(std::move(bytes), &result, &done));
    // The limit is wall-clock time and is checked between frames, so one long frame can overrun
    // it.
    const Clock::time_point start = Clock::now();
    while (!done && std::chrono::duration<double>(Clock::now() - start).count() < ImportTimeoutSeconds)
        engine.Frame(FrameSeconds);
    return result;
}

/// The avatar as a person moves it: walking a circle of 1 m, head and arms turning, a few expressions changing.
class Performer {
public:
    explicit Performer(engine::Object& root, engine::vrm::VrmRuntime& runtime)
        : _root(root)
        , _runtime(runtime)
    {
        // Only blinks, mouth shapes and the happy preset are driven; the other expressions keep
        // whatever weight they have.
        for (const auto& key : runtime.Expressions().Keys())
            if (key.IsBlink() || key.IsMouth() || key.Preset == engine::vrm::ExpressionPreset::Happy)
                _keys.push_back(key);
    }

    // The pose depends on the frame number alone, so two runs with the same frame count give an
    // avatar the same inputs.
    void Move(int frame)
    {
        const float t = static_cast<float>(frame) * FrameSeconds;
        // `t` serves as an angle in radians, so a lap takes 2π s, about 452 frames. At t = 0 the
        // avatar is at (0, 0, 1) moving towards +x with a yaw of 90 degrees, and the yaw then
        // grows by the same angle as the position.
        _root.Transform.SetPositionAndRotation(glm::vec3(std::sin(t), 0, std::cos(t)),
                                               engine::Rotation::Yaw(glm::degrees(t) + 90));
        // Without a control rig the bones are left alone, but the root and the expressions still
        // move.
        if (engine::vrm::ControlRig* rig = _runtime.ControlRig()) {
            Turn(rig, engine::vrm::HumanBone::Head, glm::vec3(10 * std::sin(t * 1.3F), 30 * std::sin(t * 0.7F), 0));
            // The arms swing 20 degrees about a lowered pose: the left between -80 and -40, the
            // right between 40 and 80.
            Turn(rig, engine::vrm::HumanBone::LeftUpperArm, glm::vec3(0, 0, -60 + 20 * std::sin(t * 2)));
            Turn(rig, engine::vrm::HumanBone::RightUpperArm, glm::vec3(0, 0, 60 + 20 * std::sin(t * 2)));
            Turn(rig, engine::vrm::HumanBone::Spine, glm::vec3(5 * std::sin(t * 2), 0, 0));
        }
        // Half a sine around 0.5 keeps each weight within 0 to 1. The rate rises with the index, 3
        // rad/s for the first key and 4 for the second, so the weights drift apart instead of
        // changing in step.
        for (std::size_t k = 0; k < _keys.size(); ++k)
            _runtime.Expressions().SetWeight(_keys[k], 0.5F + 0.5F * std::sin(t * (3.0F + static_cast<float>(k))));
    }

private:
    static void Turn(engine::vrm::ControlRig* rig, engine::vrm::HumanBone bone, glm::vec3 degrees)
    {
        // A bone the rig has no control for is skipped.
        if (engine::Transform* control = rig->Bone(bone))
            control->SetLocalRotation(engine::Rotation::Euler(degrees));
    }

    engine::Object& _root;
    engine::vrm::VrmRuntime& _runtime;
    std::vector<engine::vrm::ExpressionKey> _keys;
};

// The three times are microseconds per `Process` call; the two counts say how much the avatar gave
// it to do.
struct Figures {
    double Median = 0;
    double Mean = 0;
    double Slowest99 = 0;
    int Joints = 0;
    std::size_t Expressions = 0;
};

Figures Measure(engine::Object& root, engine::vrm::VrmRuntime& runtime, int frames)
{
    Performer performer(root, runtime);
    for (int f = 0; f < WarmUpFrames; ++f) {
        performer.Move(f);
        runtime.Process(FrameSeconds);
    }
    // Sized before the loop, so storing a result never allocates between timed frames.
    std::vector<double> micros(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        // The frame number carries on from the warm-up; starting again at 0 would make the avatar
        // jump on the first timed frame and jolt its springs.
        performer.Move(WarmUpFrames + f);
        // The clock starts after `Move`, so setting the pose is left out of the figure and only
        // `Process` is counted.
        const Clock::time_point start = Clock::now();
        runtime.Process(FrameSeconds);
        micros[static_cast<std::size_t>(f)] = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
    Figures figures;
    for (const double m : micros)
        figures.Mean += m / static_cast<double>(frames);
    // Both picks below index by rank and need the order. With 20000 frames they are elements 10000
    // and 19800; with the minimum of 100, the second is element 99, the slowest frame.
    std::ranges::sort(micros);
    figures.Median = micros[micros.size() / 2];
    figures.Slowest99 = micros[micros.size() * 99 / 100];
    figures.Joints = runtime.SpringBones().JointCount();
    figures.Expressions = runtime.Expressions().Keys().size();
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    if (options.Avatars.empty()) {
        std::fprintf(stderr, "no avatar to pose: set QUAMEL_SAMPLES or pass --avatar PATH\n");
        return 1;
    }
    const fs::path dataDir = fs::temp_directory_path() / "vrm-runtime-bench";
    engine::ContextConfig config;
    config.DataDirectory = dataDir;
    config.InheritProcessEnvironment = false;
    engine::Engine engine(std::move(config));

    std::printf("\navatar posing per frame (control rig, expressions, springs), %d frames at 72 Hz\n", options.Frames);
    std::printf("%-28s %8s %8s %8s %7s %6s   (goal: %.1f us)\n", "avatar", "median", "mean", "p99", "joints", "exprs",
                GoalMicros);
    int failures = 0;
    for (const fs::path& path : options.Avatars) {
        const auto imported = Import(engine, path);
        engine::Object* root = imported ? imported->Root.Get() : nullptr;
        // Each step passes a null on, so a failed import, a missing root and a missing component
        // all end in the one check below.
        auto* instance = root ? root->GetComponent<engine::vrm::VrmInstance>() : nullptr;
        if (!instance || !instance->Runtime()) {
            std::fprintf(stderr, "%s did not import; see the log above\n", path.filename().c_str());
            // A failed avatar is counted and the rest are still measured.
            ++failures;
            continue;
        }
        // The bench poses the avatar itself, with nothing else of a frame in between.
        instance->SetEnabled(false);
        const Figures figures = Measure(*root, *instance->Runtime(), options.Frames);
        std::printf("%-28s %8.2f %8.2f %8.2f %7d %6zu\n", path.filename().c_str(), figures.Median, figures.Mean,
                    figures.Slowest99, figures.Joints, figures.Expressions);
        engine::Destroy(root);
        engine.Frame(FrameSeconds);
    }
    fs::remove_all(dataDir);
    // The exit status reports failed imports only; a median above the goal still returns 0.
    return failures == 0 ? 0 : 1;
}
