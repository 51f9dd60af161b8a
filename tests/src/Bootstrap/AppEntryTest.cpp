/*
 * Starts the client through its boot object under different environments and checks what follows:
 * the scene that loads, the contents of the join handoff, the backend address, the stored
 * preferences and the exchange of the display name with a local HTTP server. Boot sets the
 * environment, restarts the engine, registers the scenes and loads the Boot scene. The tests then
 * read static state, the log and the server's recorded requests. The server belongs to the
 * fixture, so one reply can serve several boots within a test.
 */
#include "Bootstrap/AppEntry.h"
#include "Auth/IdentityProvider.h"
#include "Core/Prefs.h"
#include "Networking/JoinHandoff.h"
#include "support/EngineFixture.h"
#include "support/TestHttpServer.h"

using namespace quamel;
using testing_support::TestHttpReply;

namespace {

class AppEntryTest : public testing_support::EngineFixture {
protected:
    void Boot(std::map<std::string, std::string> variables = {})
    {
        // try_emplace leaves a key that the caller passed as it is, even with an empty value, so a
        // test can override these defaults with an empty string.
        variables.try_emplace("QUAMEL_API_BASE", Server.Url(""));
        variables.try_emplace("QUAMEL_USER_ID", "abcd1234");
        Environment = std::move(variables);
        Restart();
        for (const char* scene : {"Home", "InRoom"})
            World().RegisterScene(scene, [](engine::World& world) { world.Create("content"); });
        World().RegisterScene("Boot", [](engine::World& world) { world.Create("AppEntry").AddComponent<AppEntry>(); });
        World().LoadScene("Boot");
        Step();
    }

    std::string SceneAfterBoot()
    {
        // The wait is bounded and its result dropped: a boot that gets stuck returns "Boot", and
        // the caller's comparison fails on that.
        RunUntil([&] { return World().ActiveSceneName() != "Boot"; }, 2);
        return World().ActiveSceneName();
    }

    testing_support::TestHttpServer Server;
};

TEST_F(AppEntryTest, TheFirstSceneFollowsTheEnvironment)
{
    // The preview mode is matched by case and wins over a join code, leaving the handoff empty. A
    // hosted code wins over a simulated one and also sets the signaling address; an empty code
    // counts as none. "base" marks the server's address, which is not known until run time.
    const struct {
        std::map<std::string, std::string> variables;
        std::string scene;
        std::string code;
        std::string signaling;
        std::string worldId;
    } cases[] = {
        {{}, "Home", "", "", ""},
        {{{"QUAMEL_PREVIEW_MODE", "Test_Spawn"}}, "Home", "", "", ""},
        {{{"QUAMEL_PREVIEW_MODE", "test_spawn"}, {"QUAMEL_HOSTED_JOIN_CODE", "111111"}}, "InRoom", "", "", ""},
        {{{"QUAMEL_HOSTED_JOIN_CODE", "222222"}, {"QUAMEL_SIM_JOIN_CODE", "333333"}}, "InRoom", "222222", "base", ""},
        {{{"QUAMEL_SIM_JOIN_CODE", "333333"}, {"QUAMEL_SIM_WORLD_ID", "w1"}}, "InRoom", "333333", "", "w1"},
        {{{"QUAMEL_SIM_JOIN_CODE", "333333"}}, "InRoom", "333333", "", ""},
        {{{"QUAMEL_HOSTED_JOIN_CODE", ""}}, "Home", "", "", ""},
    };
    for (const auto& test : cases) {
        // Preferences live on disk across boots, so they are removed to keep one case out of the
        // next. A missing file is no error here.
        std::filesystem::remove(DataDir / "prefs.json");
        Boot(test.variables);
        EXPECT_EQ(SceneAfterBoot(), test.scene);
        EXPECT_EQ(JoinHandoff::Code(), test.code);
        EXPECT_EQ(JoinHandoff::SignalingBase(), test.signaling == "base" ? Server.Url("") : test.signaling);
        EXPECT_EQ(JoinHandoff::WorldId(), test.worldId);
    }
}

TEST_F(AppEntryTest, TheBackendComesFromTheEnvironmentThenTheDevSettingThenTheDefault)
{
    Boot({{"QUAMEL_API_BASE", "http://127.0.0.1:9/x"}});
    EXPECT_EQ(AppEntry::Instance()->ApiBaseUrl(), "http://127.0.0.1:9/x");
    // An empty variable counts as unset, so the built-in address is used.
    Boot({{"QUAMEL_API_BASE", ""}});
    EXPECT_EQ(AppEntry::Instance()->ApiBaseUrl(), AppEntry::BuiltInDefaultApiBase());
    EXPECT_TRUE(Logged("[QUAMEL] AppEntry: api=" + AppEntry::BuiltInDefaultApiBase() + " platform="));
    // The default name comes from the first four characters of the user id in capitals: abcd1234
    // gives Player-ABCD.
    EXPECT_TRUE(Logged("identity=Player-ABCD (abcd1234…)"));
}

TEST_F(AppEntryTest, StaleJoinKeysAreDeletedAtEveryStart)
{
    Boot();
    engine::Prefs::SetString("quamel.join.turn_credential", "secret");
    engine::Prefs::SetString("quamel.join.world_url", "https://example.org/w.zip");
    // Written to disk so that the second start finds the keys and has something to delete.
    engine::Prefs::Save();
    Boot();
    EXPECT_FALSE(engine::Prefs::HasKey("quamel.join.turn_credential"));
    EXPECT_FALSE(engine::Prefs::HasKey("quamel.join.world_url"));
}

TEST_F(AppEntryTest, ASecondBootObjectRemovesItself)
{
    Boot();
    // Moves on from the Boot scene first, so the instance compared below is one that outlived its
    // own scene.
    SceneAfterBoot();
    AppEntry* first = AppEntry::Instance();
    World().Create("AppEntry").AddComponent<AppEntry>();
    Step();
    EXPECT_EQ(AppEntry::Instance(), first);
    EXPECT_EQ(World().FindAll<AppEntry>().size(), 1U);
}

TEST_F(AppEntryTest, TheProfileNameIsRestoredOrPushed)
{
    Server.Reply("/api/me/profile", TestHttpReply::Text(200, R"({"id":"abcd1234","display_name":"Zed"})"));
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Logged("restored display name from profile: 'Zed'"); }));
    EXPECT_EQ(IdentityProvider::DisplayName(), "Zed");

    // The server still answers with 'Zed', so this also shows that a name set locally wins over
    // the profile's.
    Boot({{"QUAMEL_DISPLAY_NAME", "Ann"}});
    ASSERT_TRUE(RunUntil([&] { return Logged("pushed local display name to profile: 'Ann'"); }));
    const auto requests = Server.Requests();
    EXPECT_EQ(requests.back().Method, "POST");
    EXPECT_EQ(requests.back().Body, R"({"display_name":"Ann"})");
}

TEST_F(AppEntryTest, AFailingProfileSyncIsOnlyAWarning)
{
    Server.Reply("/api/me/profile", TestHttpReply::Text(503, "down"));
    Boot();
    ASSERT_TRUE(RunUntil([&] { return Logged("[QUAMEL] AppEntry: profile name sync skipped: HTTP/1.1 503"); }));
    // The failed sync must not hold up the start: Home is still reached.
    EXPECT_EQ(SceneAfterBoot(), "Home");
}

TEST_F(AppEntryTest, OnlyErrorsReachStandardErrorThroughTheThreadedHook)
{
    Boot();
    // Capturing starts after the boot, which keeps start-up output out of the text searched below.
    testing::internal::CaptureStderr();
    engine::Log::Warning("[Test] a warning");
    engine::Log::Write(engine::LogLevel::Error, "[Test] an error", "  at somewhere");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written.find("a warning"), std::string::npos);
    EXPECT_NE(written.find("[QUAMEL-threaded] Error: [Test] an error\n  at somewhere"), std::string::npos);
}

} // namespace
