// The client as it boots for real: the boot object with all of its diagnostics, in the Home scene.
#include "Bootstrap/AppEntry.h"
#include "Home/ProceduralRoom.h"
#include "Home/Rig/PlayerRig.h"
#include "Net/Http.h"
#include "Render/Graphics.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "support/AllocationCounter.h"
#include "support/EngineFixture.h"
#include "support/TestHttpServer.h"

namespace {

using testing_support::TestHttpReply;

// Throws on its first update alone: std::exchange sets the flag before the throw, so later updates
// stay quiet and the number of failures is known.
struct FailsOnce : engine::Component {
    bool Failed = false;
    void OnUpdate() override
    {
        if (!std::exchange(Failed, true))
            throw std::logic_error("a listener went away");
    }
};

class BootedClientTest : public testing_support::EngineFixture {
protected:
    // Returns void because the ASSERT macros inside need a function that returns nothing. The
    // graphics and the headset are set up before the scenes load, so the room and rig are built
    // with both in place.
    void Boot(bool drawn = false)
    {
        Environment = {{"QUAMEL_API_BASE", Server.Url("")}, {"QUAMEL_USER_ID", "abcd1234"}};
        Restart();
        if (drawn) {
            // The display of `none`: a simulated head, and the scene drawn a few small frames a second.
            std::string error;
            ASSERT_TRUE(engine::Graphics::Start(&error)) << error;
            PlaySimulatedHeadset();
        }
        // `drawn` is captured by value because the builder is stored and runs later, when the
        // scene loads.
        World().RegisterScene("Home", [drawn](engine::World& world) {
            world.Create("content");
            if (drawn) {
                quamel::BuildProceduralRoom(world);
                quamel::PlayerRig::Build(world);
            }
        });
        World().RegisterScene("Boot",
                              [](engine::World& world) { world.Create("AppEntry").AddComponent<quamel::AppEntry>(); });
        World().LoadScene("Boot");
        ASSERT_TRUE(RunUntil([&] { return World().ActiveSceneName() == "Home"; }));
    }

    std::size_t CrashFileCount() const
    {
        std::error_code missing;
        std::size_t count = 0;
        // With an error code passed in, a missing folder yields the end iterator instead of an
        // exception, so no folder counts as zero files.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(DataDir / "crashes", missing))
            ++count;
        return count;
    }

    testing_support::TestHttpServer Server;
};

TEST_F(BootedClientTest, AnExceptionInACallbackLeavesACrashFileThatTheNextStartUploads)
{
    Server.Reply("/api/crashes", TestHttpReply::Text(201, ""));
    Boot();
    World().Create("fails").AddComponent<FailsOnce>();
    // The first frame throws and the second does not, so exactly one crash file is expected.
    Step(1.0 / 72, 2);
    ASSERT_EQ(CrashFileCount(), 1U);

    // Booting again plays the next start of the program over the same data folder; the file goes
    // once its upload is done.
    Boot();
    ASSERT_TRUE(RunUntil([&] { return CrashFileCount() == 0; }));
    bool uploaded = false;
    // The server gets other requests too, so all are searched for one with both the crash path and
    // the message of the exception.
    for (const auto& request : Server.Requests())
        uploaded |= request.Path == "/api/crashes" && request.Body.find("a listener went away") != std::string::npos;
    EXPECT_TRUE(uploaded);
}

TEST_F(BootedClientTest, AnIdleFrameAtHomeAllocatesNothingWhileTheRoomIsDrawn)
{
    Server.Reply("/api/me/profile", TestHttpReply::Text(200, R"({"id":"abcd1234","display_name":""})"));
    Boot(true);
    // Let the start-up settle: the profile sync, the crash upload and the log batches of what it logged.
    for (int round = 0; round < 3; ++round) {
        // Each round steps 4 s of engine time in 16 frames, then waits until no request is in
        // flight. Work still pending would allocate during the measurement.
        Step(0.25, 16);
        ASSERT_TRUE(RunUntil([] { return engine::Http::InFlight() == 0; }));
    }

    if (!testing_support::AllocationCounter::Available())
        GTEST_SKIP() << "allocations are not counted under ThreadSanitizer";
    testing_support::AllocationCounter::Start();
    // Nothing but the frames may run between Start and Stop, since the test's own allocations
    // could be counted too. The total over 100 frames must be zero, so even one allocation in a
    // single frame fails.
    Step(1.0 / 72, 100);
    EXPECT_EQ(testing_support::AllocationCounter::Stop(), 0);
}

} // namespace
