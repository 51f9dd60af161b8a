/*
 * Checks the worker pool and the frame budget: what a job returns or throws reaches the test that
 * awaits it, two jobs overlap, and a checkpoint gives up the frame once its time is spent. Tasks
 * are driven with the fixture's Await; jobs submitted without a task are waited for with RunUntil.
 * Flags and counters that jobs write sit behind shared pointers, so they live as long as the job
 * does.
 */
#include "Core/FrameBudget.h"
#include "Core/Workers.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

namespace {

class WorkersTest : public testing_support::EngineFixture {};

TEST_F(WorkersTest, ResultAndErrorComeBackOnTheMainThread)
{
    // Starts true, so a job that failed to write it would fail the check below.
    auto onWorker = std::make_shared<bool>(true);
    auto input = std::make_unique<int>(20);
    const int result = Await(engine::Workers::Run([input = std::move(input), onWorker] {
        *onWorker = engine::MainThread::IsCurrent();
        return *input + 1;
    }));
    EXPECT_EQ(result, 21);
    EXPECT_FALSE(*onWorker);

    auto failing = [] { return engine::Workers::Run([]() -> int { throw std::runtime_error("broken archive"); }); };
    EXPECT_THROW(Await(failing()), std::runtime_error);
}

TEST_F(WorkersTest, JobsRunSideBySide)
{
    // Two jobs that each wait for the other finish only if they run at once.
    if (engine::Workers::ThreadCount() < 2)
        GTEST_SKIP() << "one worker thread on this machine";
    auto arrived = std::make_shared<std::atomic<int>>(0);
    auto met = std::make_shared<std::atomic<int>>(0);
    auto meet = [arrived, met] {
        arrived->fetch_add(1);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // The deadline makes a pool that runs one job at a time fail the test instead of hanging
        // it.
        while (arrived->load() < 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        if (arrived->load() >= 2)
            met->fetch_add(1);
    };
    engine::Workers::Current().Submit(meet);
    engine::Workers::Current().Submit(meet);
    EXPECT_TRUE(RunUntil([&] { return met->load() == 2; }));
}

TEST_F(WorkersTest, BudgetYieldsOnceItsShareIsUsed)
{
    engine::FrameBudget budget(0.001);
    int frames = 0;
    auto work = [&]() -> engine::Task<> {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        // Spins for 2 ms against a budget of 1 ms, so the checkpoint has to yield and the slice
        // measures at least 0.002 s.
        while (std::chrono::steady_clock::now() < until) {}
        co_await budget.Checkpoint();
        ++frames;
    };
    budget.Restart();
    Await(work());
    EXPECT_EQ(frames, 1);
    EXPECT_GE(budget.LongestSlice(), 0.002);
}

} // namespace
