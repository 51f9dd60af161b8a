/*
 * Bakes collision meshes on the context's worker thread and returns the results as tasks. Both
 * overloads move their input into a job; the worker runs it, and its result or exception goes back
 * through the main thread's queue, where the awaited completion is settled.
 */
#include "Core/PostQueue.h"
#include "Physics/BakeWorker.h"
#include "Physics/Physics.h"

#include <exception>

namespace engine {

namespace {

/// Bakes on the worker and hands the outcome to the main thread; a context that ended meanwhile gets nothing.
template <class Result, class Work>
Task<Result> OnWorker(Work work)
{
    Completion<Result> outcome;
    detail::BakeWorker::Current().Run([work = std::move(work), outcome, queue = MainThread::Queue()]() mutable {
        std::function<void()> deliver;
        try {
            // The work runs here, on the worker, while the closure is being built, so whatever it
            // throws reaches the catch below.
            deliver = [outcome, result = work()]() mutable { outcome.Set(std::move(result)); };
        } catch (...) {
            deliver = [outcome, error = std::current_exception()]() mutable { outcome.Fail(error); };
        }
        // The queue is held weakly: once it is gone, the outcome is dropped and never settled.
        if (auto posted = queue.lock())
            posted->Post(std::move(deliver));
    });
    co_return co_await outcome;
}

} // namespace

Task<std::shared_ptr<const BakedMesh>> Physics::BakeAsync(CollisionMesh mesh)
{
    return OnWorker<std::shared_ptr<const BakedMesh>>(
        [mesh = std::move(mesh)]() mutable { return BakedMesh::Bake(std::move(mesh)); });
}

Task<std::vector<std::shared_ptr<const BakedMesh>>> Physics::BakeAsync(std::vector<CollisionMesh> meshes)
{
    // Bakes in input order as a single job, so one invalid mesh fails the whole batch.
    return OnWorker<std::vector<std::shared_ptr<const BakedMesh>>>([meshes = std::move(meshes)]() mutable {
        std::vector<std::shared_ptr<const BakedMesh>> baked;
        baked.reserve(meshes.size());
        for (CollisionMesh& mesh : meshes)
            baked.push_back(BakedMesh::Bake(std::move(mesh)));
        return baked;
    });
}

} // namespace engine
