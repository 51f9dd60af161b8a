#include "SelfAudit/DebugControlChannel.h"

#include "Bootstrap/AppEntry.h"
#include "Core/Context.h"
#include "Core/Files.h"
#include "Core/Prefs.h"
#include "Core/Time.h"
#include "Networking/JoinHandoff.h"
#include "Scene/Object.h"
#include "support/EngineFixture.h"
#include "support/TestHttpServer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quamel::DebugControlChannel;
using quamel::JoinHandoff;
using testing_support::EngineFixture;
using testing_support::TestHttpReply;

constexpr double Poll = 0.5;

class DebugControlChannelTest : public EngineFixture {
protected:
    DebugControlChannelTest()
    {
        for (const char* scene : {"Home", "InRoom"})
            World().RegisterScene(scene, [](engine::World& world) { world.Create("floor"); });
    }

    DebugControlChannel& StartChannel()
    {
        return World().Create("DebugControlChannel").AddComponent<DebugControlChannel>();
    }

    void WriteCommand(const std::string& text, const fs::path& directory = {})
    {
        const fs::path dir = directory.empty() ? DataDir : directory;
        ASSERT_FALSE(engine::Files::WriteAtomic(dir / DebugControlChannel::CmdFile, text));
    }

    /// The text of the result file, none while it does not exist.
    std::optional<std::string> Results(const fs::path& directory = {}) const
    {
        const fs::path dir = directory.empty() ? DataDir : directory;
        return engine::Files::ReadText(dir / DebugControlChannel::ResultFile);
    }

    /// Runs polls until the command has been taken, and gives the result lines written meanwhile.
    std::string RunCommand(const std::string& text)
    {
        const std::string before = Results().value_or("");
        WriteCommand(text);
        Step(Poll);
        EXPECT_FALSE(fs::exists(DataDir / DebugControlChannel::CmdFile)) << text;
        return Results().value_or("").substr(before.size());
    }

    /// Starts the boot object on this backend and leaves a running channel, its own or a new one.
    void BootWithBackend(const std::string& base)
    {
        Environment = {{"QUAMEL_API_BASE", base}};
        Restart();
        for (const char* scene : {"Home", "InRoom"})
            World().RegisterScene(scene, [](engine::World& world) { world.Create("floor"); });
        World().Create("AppEntry").AddComponent<quamel::AppEntry>();
        ASSERT_TRUE(RunUntil([&] { return World().ActiveSceneName() == "Home"; }));
        if (!World().FindFirst<DebugControlChannel>())
            StartChannel();
    }

    /// Runs one command to its answer, which may come frames later, and gives the answer's text.
    std::string AwaitResult(const std::string& command)
    {
        const std::string before = Results().value_or("");
        WriteCommand(command);
        EXPECT_TRUE(RunUntil([&] { return Results().value_or("").size() > before.size(); })) << command;
        std::string line = Results().value_or("").substr(before.size());
        const auto text = line.find(": ");
        return text == std::string::npos ? line : line.substr(text + 2, line.size() - text - 3);
    }
};

TEST(DebugCommandParse, SplitsAtBlanksOnlyAndLowerCasesTheVerb)
{
    struct Case {
        std::string Text;
        std::vector<std::string> Parts;
    };
    const std::vector<Case> cases = {
        {"  TELEPORT 1 0 2  ", {"teleport", "1", "0", "2"}},
        {"join   AbC", {"join", "AbC"}},
        {"home\ndumpstate", {"home\ndumpstate"}},
        {"setname\tBob Smith", {"setname\tbob", "Smith"}},
        {" \t\n ", {}},
    };
    for (const auto& [text, parts] : cases) {
        const auto command = DebugControlChannel::Parse(text);
        EXPECT_EQ(command ? command->Parts : std::vector<std::string>(), parts) << text;
    }
    EXPECT_EQ(DebugControlChannel::Parse("  setname  Bob  ")->Text, "setname  Bob");
}

TEST(DebugCommandParse, NumbersFollowTheInvariantRule)
{
    struct Case {
        std::string Text;
        float Value;
        int Index;
    };
    const std::vector<Case> cases = {
        {"1.5", 1.5F, 1}, {"1.9", 1.9F, 1}, {"-0.5", -0.5F, 0}, {" +2.5e1 ", 25, 25}, {"-3", -3, -3},
        {".5", 0.5F, 0},  {"1,5", 0, 0},    {"1 000", 0, 0},    {"abc", 0, 0},        {"+-1", 0, 0},
        {"nan", 0, 0},    {"inf", 0, 0},    {"1e39", 0, 0},     {"0x10", 0, 0},
    };
    for (const auto& [text, value, index] : cases) {
        const std::vector<std::string> parts = {"verb", text};
        EXPECT_FLOAT_EQ(DebugControlChannel::ParseF(parts, 1), value) << text;
        EXPECT_EQ(DebugControlChannel::ParseIndex(parts, 1, -1), index) << text;
    }
    EXPECT_EQ(DebugControlChannel::ParseF({"verb"}, 1), 0);
    EXPECT_EQ(DebugControlChannel::ParseIndex({"verb"}, 1, -1), -1);
}

TEST_F(DebugControlChannelTest, TakesTheCommandHalfASecondOfRealTimeAfterStartingEvenWhenPaused)
{
    StartChannel();
    engine::Time::SetScale(0);
    WriteCommand("  TELEPATHY 1 0 2  ");
    Step(0.25, 1);
    EXPECT_TRUE(fs::exists(DataDir / DebugControlChannel::CmdFile));
    Step(0.25, 1);
    EXPECT_FALSE(fs::exists(DataDir / DebugControlChannel::CmdFile));
    const std::string expected = std::to_string(engine::Time::FrameCount()) + ": unknown cmd 'telepathy'\n";
    EXPECT_EQ(Results(), expected);
    EXPECT_TRUE(Logged("[DbgCtl] " + expected.substr(0, expected.size() - 1)));
}

TEST_F(DebugControlChannelTest, ABlankCommandFileStaysAndGivesNoResult)
{
    StartChannel();
    WriteCommand(" \n\t \r\n");
    Step(Poll, 4);
    EXPECT_TRUE(fs::exists(DataDir / DebugControlChannel::CmdFile));
    EXPECT_FALSE(Results());
}

TEST_F(DebugControlChannelTest, TwoLinesAreOneCommandWithAnUnknownVerb)
{
    StartChannel();
    Step(Poll / 2);
    const std::string results = RunCommand("home\ndumpstate\n");
    EXPECT_TRUE(results.ends_with(": unknown cmd 'home\ndumpstate'\n")) << results;
    Step();
    EXPECT_NE(World().ActiveSceneName(), "Home");
}

TEST_F(DebugControlChannelTest, ResultsAreAppendedAndPrefixedWithTheFrame)
{
    auto& channel = StartChannel();
    Step(1.0 / 72, 10);
    channel.Execute("first");
    const auto frame = engine::Time::FrameCount();
    Step(1.0 / 72, 5);
    channel.Execute("second");
    channel.Execute("   ");
    EXPECT_EQ(Results(), std::to_string(frame) + ": unknown cmd 'first'\n" + std::to_string(frame + 5)
                             + ": unknown cmd 'second'\n");
}

TEST_F(DebugControlChannelTest, AnInstanceReadsAndWritesOnlyItsOwnDirectory)
{
    engine::Env::Set("QUAMEL_INSTANCE", "b");
    auto& channel = StartChannel();
    const fs::path instanceDir = DataDir / "inst-b";
    EXPECT_EQ(fs::path(channel.CmdPath()), instanceDir / DebugControlChannel::CmdFile);
    WriteCommand("home");
    WriteCommand("nothing", instanceDir);
    Step(Poll);
    EXPECT_TRUE(fs::exists(DataDir / DebugControlChannel::CmdFile));
    EXPECT_FALSE(fs::exists(instanceDir / DebugControlChannel::CmdFile));
    EXPECT_FALSE(Results());
    EXPECT_TRUE(Results(instanceDir).value_or("").ends_with(": unknown cmd 'nothing'\n"));
}

TEST_F(DebugControlChannelTest, HomeLoadsTheHomeSceneAndTheChannelGoesOn)
{
    StartChannel();
    EXPECT_TRUE(RunCommand("HOME").ends_with(": home \u2192 LoadScene\n"));
    EXPECT_EQ(World().ActiveSceneName(), "Home");
    EXPECT_TRUE(RunCommand("again").ends_with(": unknown cmd 'again'\n"));
}

TEST_F(DebugControlChannelTest, JoinWithoutACodeChangesNothing)
{
    StartChannel();
    const std::string before = World().ActiveSceneName();
    EXPECT_TRUE(RunCommand("join").ends_with(": join: missing code\n"));
    Step();
    EXPECT_FALSE(engine::Prefs::HasKey(JoinHandoff::CodeKey));
    EXPECT_FALSE(fs::exists(DataDir / "prefs.json"));
    EXPECT_EQ(World().ActiveSceneName(), before);
}

TEST_F(DebugControlChannelTest, JoinKeepsTheCodesCaseWritesTheHandOffAndLoadsTheRoom)
{
    StartChannel();
    engine::Prefs::SetString("quamel.join.turn_urls", "turn:old");
    engine::Prefs::SetString("quamel.join.turn_username", "old");
    engine::Prefs::SetString("quamel.join.turn_credential", "old");
    const std::string base = quamel::AppEntry::BuiltInDefaultApiBase();

    const std::string results = RunCommand("JOIN AbC123");
    EXPECT_TRUE(results.ends_with(": join code=AbC123 signaling=" + base + " \u2192 LoadScene(InRoom)\n")) << results;
    EXPECT_EQ(World().ActiveSceneName(), "InRoom");

    // What a second run of the program finds on disk.
    Restart();
    EXPECT_EQ(engine::Prefs::GetString(JoinHandoff::CodeKey), "AbC123");
    EXPECT_EQ(engine::Prefs::GetString(JoinHandoff::SignalingKey), base);
    EXPECT_TRUE(engine::Prefs::HasKey(JoinHandoff::WorldIdKey));
    EXPECT_EQ(engine::Prefs::GetString(JoinHandoff::WorldIdKey, "absent"), "");
    for (const char* stale : {"quamel.join.turn_urls", "quamel.join.turn_username", "quamel.join.turn_credential"})
        EXPECT_FALSE(engine::Prefs::HasKey(stale)) << stale;
}

TEST_F(DebugControlChannelTest, SetNameOfOnlyBlanksIsSanitisedToNothing)
{
    StartChannel();
    WriteCommand("setname      ");
    ASSERT_TRUE(RunUntil([&] { return Results().has_value(); }));
    EXPECT_TRUE(Results()->ends_with(": setname: name sanitized to nothing \u2014 unchanged\n")) << *Results();
}

TEST_F(DebugControlChannelTest, SocialListsIncomingRequestsAndFriendsAndChecksWhatItIsAskedToActOn)
{
    testing_support::TestHttpServer server;
    server.Reply("/api/friends/requests/pending",
                 TestHttpReply::Text(200, R"({"items":[{"id":"u1","display_name":"Bee","requested_by_me":false},)"
                                          R"({"id":"u2","display_name":"Mine","requested_by_me":true}],"count":2})"));
    server.Reply(
        "/api/friends",
        TestHttpReply::Text(200, R"({"items":[{"id":"u3","display_name":"Cid","is_online":true},)"
                                 R"({"id":"u4","display_name":"Dee","is_online":true,"current_room_code":"123456"},)"
                                 R"({"id":"u5","display_name":"Eve","is_online":false}],"count":3})"));
    BootWithBackend(server.Url(""));

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"social", "social: pending_in=1 [0]Bee | friends=3 [0]Cid(online) [1]Dee(in 123456) [2]Eve(offline)"},
        {"social ACCEPT 0", "social accept: no QuickMenu/HomeMenu in scene"},
        {"social accept", "social accept: idx out of range (1 pending)"},
        {"social decline 1", "social decline: idx out of range (1 pending)"},
        {"social unfriend 2.9", "social unfriend: no QuickMenu/HomeMenu in scene"},
        {"social unfriend 3", "social unfriend: idx out of range (3 friends)"},
        {"social join 0", "social join: Cid isn't in a room"},
        {"social join 1", "social join: no QuickMenu/HomeMenu in scene"},
        {"social wave 0", "social: unknown sub-command 'wave'"},
    };
    for (const auto& [command, expected] : cases)
        EXPECT_EQ(AwaitResult(command), expected) << command;
    EXPECT_EQ(World().ActiveSceneName(), "Home");

    // With a boot object, joining signals through its backend.
    EXPECT_EQ(AwaitResult("join 123ABC"), "join code=123ABC signaling=" + server.Url("") + " \u2192 LoadScene(InRoom)");
}

TEST_F(DebugControlChannelTest, SetNameTakesTheRestOfTheCommandAndReportsTheNameAsApplied)
{
    testing_support::TestHttpServer server;
    server.Reply("/api/me/profile", TestHttpReply::Text(200, R"({"id":"me","display_name":"x"})"));
    BootWithBackend(server.Url(""));
    EXPECT_EQ(AwaitResult("setname  Ann  Lee "), "setname \u2192 'Ann  Lee' (local + server + room announce)");
    EXPECT_EQ(AwaitResult("SETNAME " + std::string(40, 'n')),
              "setname \u2192 '" + std::string(32, 'n') + "' (local + server + room announce)");
}

TEST_F(DebugControlChannelTest, SocialReportsAFailedFetch)
{
    // Without a boot object the social client has no backend to ask.
    StartChannel();
    WriteCommand("social");
    ASSERT_TRUE(RunUntil([&] { return Results().has_value(); }));
    EXPECT_NE(Results()->find(": social: fetch failed \u2014 "), std::string::npos) << *Results();
}

} // namespace
