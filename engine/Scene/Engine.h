#pragma once

#include "Core/Context.h"
#include "Scene/World.h"

#include <atomic>
#include <memory>

namespace engine {

/// The places in a frame where the platform's own systems run, around the components' callbacks.
enum class FrameStage {
    /// First: the headset, the window and their input.
    Input,
    /// After the late updates: what poses avatars after the components moved them.
    Runtime,
    /// Drawing every camera and presenting the frame.
    Draw,
};

/// The running engine: a context and its world, stepped a frame at a time. One frame: XR and input; posted work
/// and network callbacks; starts; updates; tasks; late updates; the runtime stage; drawing; destruction and
/// scene loads.
class Engine {
public:
    explicit Engine(ContextConfig config);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& Current();
    static Engine* TryCurrent();

    /// Runs one frame; a manual clock first moves by `manualStepSeconds`.
    void Frame(double manualStepSeconds = 0);

    /// The systems of one stage, raised in the order they subscribed.
    Event<>& Stage(FrameStage stage) { return _stages[static_cast<int>(stage)]; }

    engine::Context& Context() { return *_context; }
    engine::World& World() { return *_world; }

    /// Asks the loop to end after this frame; safe from any thread and from a signal handler.
    void RequestQuit() { _quitRequested.store(true); }
    bool QuitRequested() const { return _quitRequested.load(); }

private:
    void RaiseStage(FrameStage stage, const char* name);

    std::unique_ptr<engine::Context> _context;
    std::unique_ptr<engine::World> _world;
    Event<> _stages[3];
    std::atomic<bool> _quitRequested = false;
    Engine* _previous = nullptr;
};

/// What the running application is and where its files go.
struct Application {
    /// The persistent data directory.
    static std::filesystem::path PersistentDataPath();
    static std::filesystem::path StreamingAssetsPath();
    /// Development defaults are in force ("running inside the editor").
    static bool IsDev();
    static void Quit();
};

} // namespace engine
