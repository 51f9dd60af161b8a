/*
 * Keeps one runner in a slot of the current engine context and starts the given routines on it.
 * The slot holds a `Ref`, which reads as empty once the runner is destroyed, so the next `Run`
 * builds a new one.
 */
#include "Avatar/CoroutineRunner.h"

#include "Core/Context.h"
#include "Scene/Object.h"
#include "Scene/World.h"

namespace quamel {

namespace {

struct RunnerSlot {
    engine::Ref<CoroutineRunner> Runner;
};

} // namespace

CoroutineRunner* CoroutineRunner::Instance()
{
    return engine::Context::Current().Slot<RunnerSlot>().Runner.Get();
}

void CoroutineRunner::Run(engine::Task<> routine)
{
    auto& slot = engine::Context::Current().Slot<RunnerSlot>();
    if (!slot.Runner) {
        engine::Object& holder = engine::World::Current().Create(ObjectName);
        holder.KeepAcrossScenes();
        slot.Runner = &holder.AddComponent<CoroutineRunner>();
    }
    slot.Runner->StartRoutine(std::move(routine));
}

} // namespace quamel
