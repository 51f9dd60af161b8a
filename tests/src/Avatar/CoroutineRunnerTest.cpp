/*
 * Starts an endless frame-counting routine through the static runner, then loads another scene or
 * destroys the runner's object to see whether the count goes on. The runner is made by the first
 * Run, so Instance is null before it.
 */
#include "Avatar/CoroutineRunner.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "support/EngineFixture.h"

using namespace quamel;

namespace {

class CoroutineRunnerTest : public testing_support::EngineFixture {};

// Counts before it waits, so Run itself brings the counter to 1 and each later step adds one:
// three steps after a Run give 4. The counter belongs to the caller and must outlive the routine's
// last resumption.
engine::Task<> CountFrames(int* frames)
{
    for (;;) {
        ++*frames;
        co_await engine::Wait::NextFrame();
    }
}

TEST_F(CoroutineRunnerTest, ARoutineRunsOnAKeptRunnerAndOutlivesASceneLoad)
{
    World().RegisterScene("A", [](engine::World&) {});
    World().RegisterScene("B", [](engine::World&) {});
    World().LoadScene("A");
    Step();
    EXPECT_EQ(CoroutineRunner::Instance(), nullptr);

    int frames = 0;
    CoroutineRunner::Run(CountFrames(&frames));
    CoroutineRunner* runner = CoroutineRunner::Instance();
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner->Object().Name, CoroutineRunner::ObjectName);
    EXPECT_TRUE(runner->Object().KeptAcrossScenes());
    EXPECT_EQ(frames, 1);

    World().LoadScene("B");
    Step(1.0 / 72, 3);
    EXPECT_EQ(CoroutineRunner::Instance(), runner);
    EXPECT_EQ(frames, 4);
}

TEST_F(CoroutineRunnerTest, ADestroyedRunnerIsMadeAgainOnTheNextRun)
{
    int first = 0;
    CoroutineRunner::Run(CountFrames(&first));
    // The step after Destroy lets the removal take effect; the count is read only then, as the
    // baseline that must stay still.
    engine::Destroy(&CoroutineRunner::Instance()->Object());
    Step();
    EXPECT_EQ(CoroutineRunner::Instance(), nullptr);
    const int stopped = first;
    Step();
    EXPECT_EQ(first, stopped);

    int second = 0;
    CoroutineRunner::Run(CountFrames(&second));
    ASSERT_NE(CoroutineRunner::Instance(), nullptr);
    Step();
    EXPECT_EQ(second, 2);
}

} // namespace
