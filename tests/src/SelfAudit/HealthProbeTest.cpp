/*
 * Steps simulated frames of known length and checks what HealthProbe and MainThreadHeartbeat make
 * of them. The probe's figures are read through static calls, and each probe test first adds a
 * component to the world to feed them. The heartbeat tests look only at the log, since a stall
 * shows up there as a warning line.
 */
#include "SelfAudit/HealthProbe.h"

#include "Core/Log.h"
#include "Core/Time.h"
#include "SelfAudit/MainThreadHeartbeat.h"
#include "support/EngineFixture.h"

#include <fmt/format.h>

namespace {

using quamel::HealthProbe;
using quamel::MainThreadHeartbeat;
using testing_support::EngineFixture;

class HealthProbeTest : public EngineFixture {};

TEST_F(HealthProbeTest, ReadsTheFrameRateOverQuarterSecondWindows)
{
    Step(1.0 / 72, 3);
    World().Create("HealthProbe").AddComponent<HealthProbe>();
    EXPECT_EQ(HealthProbe::FPS(), 0);
    // 72 frames of 1/72 s make one second, which holds four quarter-second windows; one frame then
    // lasts 1000/72 = 13.9 ms.
    Step(1.0 / 72, 72);
    EXPECT_NEAR(HealthProbe::FPS(), 72, 1);
    EXPECT_NEAR(HealthProbe::CpuFrameMs(), 13.9, 0.1);
    EXPECT_GT(HealthProbe::ReservedMemMb(), 0);
}

TEST_F(HealthProbeTest, KeepsTheLastLogLineAndTheValuesItIsGiven)
{
    World().Create("HealthProbe").AddComponent<HealthProbe>();
    EXPECT_EQ(HealthProbe::LastLogLine(), "");
    EXPECT_EQ(HealthProbe::ConnectionState(), "n/a");
    EXPECT_EQ(HealthProbe::PeerCount(), 0);

    // The stored line carries the level in brackets before the message.
    engine::Log::Warning("[Room] slow answer");
    EXPECT_EQ(HealthProbe::LastLogLine(), "[Warning] [Room] slow answer");
    HealthProbe::SetConnectionState("connected");
    HealthProbe::SetPeerCount(3);
    EXPECT_EQ(HealthProbe::ConnectionState(), "connected");
    EXPECT_EQ(HealthProbe::PeerCount(), 3);
}

class HeartbeatTest : public EngineFixture {};

TEST_F(HeartbeatTest, WarnsOnlyOfFramesStrictlyLongerThanTheThreshold)
{
    struct Case {
        double FrameSeconds;
        std::string Tag;
        std::string Warning; // "" for none
    };
    const std::vector<Case> cases = {
        {1.5, "",
         "[Heartbeat:InRoom] STALL DETECTED: one frame took 1500ms (frame {}); "
         "this is the main-thread freeze signature."},
        {1.0, "", ""},
        {2.25, "Home",
         "[Heartbeat:Home] STALL DETECTED: one frame took 2250ms (frame {}); "
         "this is the main-thread freeze signature."},
    };
    for (const auto& [frameSeconds, tag, warning] : cases) {
        Restart();
        // Steps of a quarter second keep the real-time sums exact, so 1.0 s is exactly the threshold.
        auto& heartbeat = World().Create("heartbeat").AddComponent<MainThreadHeartbeat>();
        if (!tag.empty())
            heartbeat.Tag = tag;
        // Four short frames let the heartbeat start and settle before the long one, so that frame
        // is measured whole.
        Step(0.25, 4);
        Step(frameSeconds);
        Step(0.25, 2);
        // Two quarter-second frames follow the long one, so its number is the current count less
        // two. The template comes from the table at run time, hence fmt::runtime.
        const std::string expected = fmt::format(fmt::runtime(warning), engine::Time::FrameCount() - 2);
        EXPECT_EQ(CountLogged("STALL DETECTED"), warning.empty() ? 0 : 1) << frameSeconds;
        if (!warning.empty())
            EXPECT_TRUE(Logged(expected)) << expected;
    }
}

TEST_F(HeartbeatTest, TheTimeBeforeItStartsIsNoStall)
{
    Step(5.0);
    World().Create("heartbeat").AddComponent<MainThreadHeartbeat>();
    Step(5.0); // it starts in this frame, so the long frame is measured from its start
    Step(0.25, 2);
    EXPECT_FALSE(Logged("STALL DETECTED"));
}

} // namespace
