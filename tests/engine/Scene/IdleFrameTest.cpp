#include "Core/Task.h"
#include "support/AllocationCounter.h"
#include "support/EngineFixture.h"

namespace {

using namespace engine;

struct Busy : Component {
    int Frames = 0;
    void OnUpdate() override { ++Frames; }
    void OnLateUpdate() override {}
    Task<> Poll()
    {
        for (;;)
            co_await Wait::RealSeconds(60);
    }
    Task<> EveryFrame()
    {
        for (;;)
            co_await Wait::NextFrame();
    }
    void OnStart() override
    {
        StartRoutine(Poll());
        StartRoutine(EveryFrame());
    }
};

class IdleFrameTest : public testing_support::EngineFixture {};

TEST_F(IdleFrameTest, AnIdleFrameAllocatesNothing)
{
    for (int i = 0; i < 8; ++i)
        World().Create("busy").AddComponent<Busy>();
    Step(1.0 / 72, 3);
    if (!testing_support::AllocationCounter::Available())
        GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
    testing_support::AllocationCounter::Start();
    Step(1.0 / 72, 100);
    EXPECT_EQ(testing_support::AllocationCounter::Stop(), 0);
}

} // namespace
