/*
 * Follows a log line from the filter to the server: which messages pass, how one is written, how
 * the queue hands lines between threads, and how the forwarder posts them in timed batches. The
 * plain tests call the static functions and LineQueue directly. The fixture tests need a world,
 * where Boot gives the single forwarder its base and id; tests of the queue alone add the
 * component themselves and call TakeBatch by hand, without stepping frames.
 */
#include "SelfAudit/LogForwarder.h"

#include "Bootstrap/AppEntry.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "SelfAudit/LineQueue.h"
#include "support/EngineFixture.h"
#include "support/TestHttpServer.h"

#include <atomic>
#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using engine::LogLevel;
using quamel::LogForwarder;
using testing_support::EngineFixture;

// Empty pieces are dropped, so the newline that ends a body does not count as a line and an empty
// body gives none.
std::vector<std::string> Lines(const std::string& body)
{
    return engine::Split(body, '\n', engine::SplitOptions::DropEmpty);
}

TEST(LogForwarderFilter, ForwardsEveryOtherLevelButOnlyTaggedQuietInformation)
{
    struct Case {
        std::string Message;
        LogLevel Level;
        bool Forwarded;
    };
    // Quiet information needs a tag and must not end in a call such as Update() or MoveNext(), nor
    // name PoseState or DesktopScreenSurface. At the higher levels these rules do not apply: the
    // PoseState warning and even the empty error go through.
    const std::vector<Case> cases = {
        {"[Room] joined", LogLevel::Log, true},
        {"joined without a tag", LogLevel::Log, false},
        {"", LogLevel::Log, false},
        {"[Rig] Locomotion:Update()", LogLevel::Log, false},
        {"[Rig] Locomotion:LateUpdate()", LogLevel::Log, false},
        {"[Rig] <Walk>d__4:MoveNext()", LogLevel::Log, false},
        {"[Rig] Update() is not at the end", LogLevel::Log, true},
        {"[Net] PoseState 12 bytes", LogLevel::Log, false},
        {"[Host] DesktopScreenSurface resized", LogLevel::Log, false},
        {"a warning without a tag", LogLevel::Warning, true},
        {"[Net] PoseState warning", LogLevel::Warning, true},
        {"", LogLevel::Error, true},
        {"assert", LogLevel::Assert, true},
        {"boom", LogLevel::Exception, true},
    };
    for (const auto& [message, level, forwarded] : cases)
        EXPECT_EQ(LogForwarder::ShouldForward(message, level), forwarded) << message;
}

TEST(LogForwarderFormat, WritesUtcTimeTheLevelLetterAndErrorStacksOnOneLine)
{
    using namespace std::chrono;
    // The 999 microseconds show that the time is cut and not rounded: 12.345999 s is printed as
    // 12.345.
    const auto at =
        sys_days(year(2024) / 5 / 1) + hours(13) + minutes(45) + seconds(12) + milliseconds(345) + microseconds(999);
    struct Case {
        engine::LogEntry Entry;
        std::string Line;
    };
    // Only Error and Exception bring their stack along, with each line break in it replaced by a
    // visible sign. A break inside the message itself is kept. A marks an assert and X an
    // exception.
    const std::vector<Case> cases = {
        {{"[Room] joined", "", LogLevel::Log}, "13:45:12.345 I [Room] joined"},
        {{"careful", "at A\nat B", LogLevel::Warning}, "13:45:12.345 W careful"},
        {{"failed", "at A\nat B", LogLevel::Error}, "13:45:12.345 E failed  \u23CE at A \u23CE at B"},
        {{"thrown", "at A", LogLevel::Exception}, "13:45:12.345 X thrown  \u23CE at A"},
        {{"no stack", "", LogLevel::Exception}, "13:45:12.345 X no stack"},
        {{"checked", "at A", LogLevel::Assert}, "13:45:12.345 A checked"},
        {{"two\nlines", "", LogLevel::Log}, "13:45:12.345 I two\nlines"},
    };
    for (const auto& [entry, line] : cases)
        EXPECT_EQ(LogForwarder::FormatLine(entry, time_point_cast<system_clock::duration>(at)), line);
}

TEST(LogForwarderQueue, HandsEveryLineOutOnceWhileManyThreadsPushAndTake)
{
    constexpr int threads = 4;
    constexpr int perThread = 3000;
    // 1024 places are far fewer than the 4 x 3000 = 12000 lines, so the pushers can find the queue
    // full and have to retry.
    quamel::LineQueue queue(1024);
    std::atomic<int> pushers = threads;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                std::string line = std::to_string(t) + ":" + std::to_string(i);
                // A refused push leaves the line untouched, so the same string can be offered
                // again.
                while (!queue.TryPush(line))
                    std::this_thread::yield();
            }
            // Counted down after the thread's last push, so zero means that no more lines are
            // coming.
            --pushers;
        });
    }
    std::multiset<std::string> taken;
    std::vector<int> lastPerThread(threads, -1);
    bool inOrder = true;
    while (pushers > 0 || taken.size() < threads * perThread) {
        auto line = queue.TryTake();
        if (!line)
            continue;
        const auto colon = line->find(':');
        const int thread = std::stoi(line->substr(0, colon));
        const int index = std::stoi(line->substr(colon + 1));
        // Threads may interleave, but the indexes of one thread must rise. Starting from -1 lets
        // index 0 pass.
        inOrder = inOrder && index > lastPerThread[thread];
        lastPerThread[thread] = index;
        taken.insert(std::move(*line));
    }
    for (auto& worker : workers)
        worker.join();
    // The multiset keeps a line that was handed out twice, so its size equals that of the set only
    // if there were no duplicates.
    EXPECT_EQ(taken.size(), static_cast<std::size_t>(threads * perThread));
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), taken.size());
    EXPECT_TRUE(inOrder);
    EXPECT_FALSE(queue.TryTake());
}

TEST(LogForwarderQueue, AFullQueueRefusesAndLeavesTheLineWithTheCaller)
{
    quamel::LineQueue queue(2);
    std::string first = "one";
    std::string second = "two";
    std::string third = "three";
    EXPECT_TRUE(queue.TryPush(first));
    EXPECT_TRUE(queue.TryPush(second));
    EXPECT_FALSE(queue.TryPush(third));
    EXPECT_EQ(third, "three");
    EXPECT_EQ(queue.TryTake(), "one");
    // Taking one line frees one place for the refused line, and the order survives the reuse: two,
    // then three.
    EXPECT_TRUE(queue.TryPush(third));
    EXPECT_EQ(queue.TryTake(), "two");
    EXPECT_EQ(queue.TryTake(), "three");
}

class LogForwarderTest : public EngineFixture {};

TEST_F(LogForwarderTest, BootMakesOneForwarderAndKeepsTheFirstBase)
{
    // An empty id makes no forwarder, and the call does not stop a later Boot with an id from
    // making one.
    LogForwarder::Boot("http://127.0.0.1:1", "");
    EXPECT_EQ(LogForwarder::Instance(), nullptr);
    EXPECT_EQ(World().FindObject(LogForwarder::ObjectName), nullptr);

    LogForwarder::Boot("http://first.invalid", "anon-1");
    LogForwarder::Boot("http://second.invalid", "anon-2");
    ASSERT_NE(LogForwarder::Instance(), nullptr);
    EXPECT_EQ(LogForwarder::Instance()->ApiBase, "http://first.invalid");
    EXPECT_EQ(LogForwarder::Instance()->AnonId, "anon-1");
    EXPECT_EQ(World().FindAll<LogForwarder>().size(), 1U);
    EXPECT_TRUE(LogForwarder::Instance()->Object().KeptAcrossScenes());
}

TEST_F(LogForwarderTest, PostsBatchesOfTwoHundredFiftyAtLeastThreeSecondsApart)
{
    testing_support::TestHttpServer server;
    server.Reply("/api/debug/logs", testing_support::TestHttpReply::Text(204, ""));
    LogForwarder::Boot(server.Url(""), "anon-1");
    LogForwarder& forwarder = *LogForwarder::Instance();
    for (int i = 0; i < 600; ++i)
        engine::Log::Info("[Batch] line {}", i);

    // A batch leaves the queue in the frame that posts it, so the queue's drops time the posts exactly.
    std::vector<double> postedAt;
    int queued = forwarder.QueuedCount();
    ASSERT_TRUE(RunUntil(
        [&] {
            if (forwarder.QueuedCount() != queued) {
                queued = forwarder.QueuedCount();
                postedAt.push_back(engine::Time::Realtime());
            }
            // The queue drops before the server has the request, so both counts are awaited.
            return postedAt.size() == 3 && server.Requests().size() == 3;
        },
        20));

    // The first post waits a full interval too, although more than a full batch is already queued.
    EXPECT_GE(postedAt[0], LogForwarder::FlushInterval);
    EXPECT_GE(postedAt[1] - postedAt[0], LogForwarder::FlushInterval);
    EXPECT_GE(postedAt[2] - postedAt[1], LogForwarder::FlushInterval);
    const auto requests = server.Requests();
    // 600 = 250 + 250 + 100; the remainder goes out as a short batch.
    const std::vector<std::size_t> sizes = {250, 250, 100};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].Method, "POST");
        EXPECT_EQ(requests[i].Header("X-QUAMEL-Anon-Id"), "anon-1");
        EXPECT_EQ(requests[i].Header("Content-Type"), "text/plain");
        EXPECT_TRUE(requests[i].Body.ends_with("\n"));
        EXPECT_EQ(Lines(requests[i].Body).size(), sizes[i]) << i;
    }
    EXPECT_TRUE(Lines(requests[0].Body).front().ends_with(" I [Batch] line 0"));
    EXPECT_TRUE(Lines(requests[2].Body).back().ends_with(" I [Batch] line 599"));
}

TEST_F(LogForwarderTest, AnEmptyBaseKeepsTheBuiltInDefault)
{
    LogForwarder::Boot("", "anon-1");
    ASSERT_NE(LogForwarder::Instance(), nullptr);
    EXPECT_EQ(LogForwarder::Instance()->ApiBase, quamel::AppEntry::BuiltInDefaultApiBase());
}

TEST_F(LogForwarderTest, AFloodKeepsTheNewestFiveThousandLines)
{
    auto& forwarder = World().Create("forwarder").AddComponent<LogForwarder>();
    for (int i = 0; i < 6000; ++i)
        engine::Log::Info("[Flood] line {}", i);
    EXPECT_EQ(forwarder.QueuedCount(), LogForwarder::MaxQueue);
    const auto first = Lines(forwarder.TakeBatch());
    ASSERT_EQ(first.size(), LogForwarder::MaxBatch);
    EXPECT_TRUE(first.front().ends_with(" I [Flood] line 1000")) << first.front();
    EXPECT_EQ(forwarder.QueuedCount(), LogForwarder::MaxQueue - static_cast<int>(LogForwarder::MaxBatch));
}

TEST_F(LogForwarderTest, LinesFromOtherThreadsAreQueuedToo)
{
    auto& forwarder = World().Create("forwarder").AddComponent<LogForwarder>();
    std::thread([] { engine::Log::Warning("from a worker"); }).join();
    EXPECT_EQ(Lines(forwarder.TakeBatch()).size(), 1U);
}

TEST_F(LogForwarderTest, ThreadsFloodingTogetherLeaveAboutTheNewestFiveThousand)
{
    constexpr int threads = 4;
    auto& forwarder = World().Create("forwarder").AddComponent<LogForwarder>();
    std::vector<std::thread> loggers;
    for (int t = 0; t < threads; ++t)
        loggers.emplace_back([t] {
            // A warning passes the filter without a tag; an untagged Info line would not reach the
            // queue.
            for (int i = 0; i < 2000; ++i)
                engine::Log::Warning("{} {}", t, i);
        });
    for (auto& logger : loggers)
        logger.join();
    // The 8000 lines exceed the limit of 5000. With four threads adding and dropping at once the
    // test allows a shortfall of one line per thread, so 4996 to 5000 is accepted.
    const int counted = forwarder.QueuedCount();
    EXPECT_LE(counted, LogForwarder::MaxQueue);
    EXPECT_GE(counted, LogForwarder::MaxQueue - threads);
    std::size_t taken = 0;
    // An empty batch ends the loop. The sum must match the count, so the counter and the real
    // content still agree after the race.
    for (std::string batch = forwarder.TakeBatch(); !batch.empty(); batch = forwarder.TakeBatch())
        taken += Lines(batch).size();
    EXPECT_EQ(taken, static_cast<std::size_t>(counted));
}

TEST_F(LogForwarderTest, ADisabledForwarderStopsListening)
{
    auto& forwarder = World().Create("forwarder").AddComponent<LogForwarder>();
    forwarder.SetEnabled(false);
    engine::Log::Warning("while disabled");
    EXPECT_EQ(forwarder.QueuedCount(), 0);
    // Lines logged while it is disabled are lost and not held back: the count afterwards is 1, not
    // 2.
    forwarder.SetEnabled(true);
    engine::Log::Warning("enabled again");
    EXPECT_EQ(forwarder.QueuedCount(), 1);
}

} // namespace
