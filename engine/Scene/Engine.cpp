/*
 * Owns the context and the world and steps them through a frame in a fixed order. Construction
 * makes the new engine the current one and destruction brings back the one before, so nested
 * engines must end in reverse order. Exceptions from stages and posted work are logged, and the
 * frame goes on.
 */
#include "Scene/Engine.h"

#include "Core/Log.h"
#include "Core/PostQueue.h"
#include "Core/Task.h"
#include "Core/Time.h"

#include <stdexcept>

namespace engine {

namespace {
Engine* current = nullptr;
}

Engine::Engine(ContextConfig config)
    : _context(std::make_unique<engine::Context>(std::move(config)))
    , _world(std::make_unique<engine::World>())
    , _previous(current)
{
    // Set last: if the context or the world throws while being made, the earlier engine stays
    // current.
    current = this;
}

Engine::~Engine()
{
    // Objects first, so that their components end their tasks and subscriptions while the context still runs.
    _world.reset();
    _context.reset();
    // Until here `Current` still finds this engine, so components that are being destroyed can use
    // it.
    current = _previous;
}

Engine& Engine::Current()
{
    if (!current)
        throw std::logic_error("no engine is running");
    return *current;
}

Engine* Engine::TryCurrent()
{
    return current;
}

void Engine::RaiseStage(FrameStage stage, const char* name)
{
    try {
        Stage(stage).Raise();
    } catch (...) {
        Log::Exception(std::current_exception(), fmt::format("  at the {} stage", name));
    }
}

void Engine::Frame(double manualStepSeconds)
{
    _context->Time().BeginFrame(manualStepSeconds);
    Log::FlushToMainThread();
    RaiseStage(FrameStage::Input, "input");
    try {
        _context->Posted()->Drain();
    } catch (...) {
        Log::Exception(std::current_exception(), "  at posted work");
    }
    _world->RunStarts();
    _world->RunUpdates();
    // Tasks run between the two update passes, so late updates see what they changed.
    _context->Tasks().RunDue();
    _world->RunLateUpdates();
    RaiseStage(FrameStage::Runtime, "runtime");
    RaiseStage(FrameStage::Draw, "draw");
    // Comes after drawing, so objects passed to `Destroy` during the frame are still there for the
    // stages before.
    _world->RunEndOfFrame();
}

std::filesystem::path Application::PersistentDataPath()
{
    return Context::Current().Config().DataDirectory;
}

std::filesystem::path Application::StreamingAssetsPath()
{
    return Context::Current().Config().StreamingAssets;
}

bool Application::IsDev()
{
    return Context::Current().Config().Dev;
}

void Application::Quit()
{
    // Without a running engine this does nothing, where `Current` would throw.
    if (Engine* engine = Engine::TryCurrent())
        engine->RequestQuit();
}

} // namespace engine
