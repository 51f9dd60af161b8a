#include "Net/GlibContextThread.h"

#include "support/EngineFixture.h"

#include <atomic>
#include <future>
#include <glib.h>
#include <vector>

using namespace engine;
using testing_support::EngineFixture;

namespace {

using GlibContextThreadTest = EngineFixture;

TEST_F(GlibContextThreadTest, RunsWorkInOrderOnOneThreadWhoseContextIsTheDefaultThere)
{
    const auto thread = GlibContextThread::Get();
    EXPECT_EQ(GlibContextThread::Get(), thread);
    std::vector<int> order;
    bool onThread = true;
    bool defaultContext = true;
    // The thread waits until everything is queued, so that what the first piece invokes comes after all of it.
    std::promise<void> queued;
    thread->Invoke([gate = queued.get_future().share()] { gate.wait(); });
    for (int i = 0; i < 100; ++i)
        thread->Invoke([&, i] {
            order.push_back(i);
            onThread = onThread && thread->IsCurrent();
            defaultContext = defaultContext && g_main_context_get_thread_default() == thread->Native();
            // Work invoked from the thread itself waits for the next turn.
            if (i == 0)
                thread->Invoke([&] { order.push_back(-1); });
        });
    queued.set_value();
    // The second wait is queued after what the work before the first one invoked.
    thread->InvokeAndWait([] {});
    thread->InvokeAndWait([] {});
    ASSERT_EQ(order.size(), 101U);
    EXPECT_EQ(order[1], 1);
    EXPECT_EQ(order.back(), -1);
    EXPECT_TRUE(onThread);
    EXPECT_TRUE(defaultContext);
}

TEST_F(GlibContextThreadTest, StopsWithTheContextAndDropsWhatComesAfter)
{
    const auto thread = GlibContextThread::Get();
    std::atomic<int> ran = 0;
    thread->Invoke([&] { ++ran; });
    Restart();
    EXPECT_EQ(ran.load(), 1);
    EXPECT_FALSE(thread->Invoke([&] { ++ran; }));
    thread->InvokeAndWait([&] { ++ran; });
    EXPECT_EQ(ran.load(), 1);
    EXPECT_NE(GlibContextThread::Get(), thread);
}

} // namespace
