/*
 * Checks the crash reporter from the logged exception to the upload: the fingerprint and escaping
 * as pure functions, then the files it writes, prunes and sends. The reporter listens to the log,
 * so a test starts it, logs something and reads the JSON files under \"crashes\". Old files are
 * pruned and pending ones uploaded when it starts, so tests of those steps plant their files
 * first. By default uploads go to an address where nobody answers, which keeps the files in place
 * for inspection.
 */
#include "Crash/CrashReporter.h"

#include "Bootstrap/AppEntry.h"
#include "Core/Files.h"
#include "Core/Json.h"
#include "Core/Log.h"
#include "Scene/Object.h"
#include "support/EngineFixture.h"
#include "support/TestHttpServer.h"

#include <algorithm>
#include <chrono>
#include <fmt/format.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using quamel::CrashReporter;
using testing_support::EngineFixture;
using testing_support::TestHttpReply;
using testing_support::TestHttpRequest;
using testing_support::TestHttpServer;

// Nothing listens on port 1 of the loopback: uploads in these tests fail at once and keep their files.
constexpr const char* AbsentBackend = "http://127.0.0.1:1";

// The exception is wrapped without being thrown, and its stack is plain text given by the test, so
// messages and fingerprints come out the same on every machine.
void LogException(const std::string& message, const std::string& stack = "  at test")
{
    engine::Log::Exception(std::make_exception_ptr(std::runtime_error(message)), stack);
}

class CrashReporterTest : public EngineFixture {
protected:
    // A test that passes a live server must expect files to vanish, as settled uploads delete
    // them.
    CrashReporter& StartReporter(const std::string& uploadBase = AbsentBackend)
    {
        return World().Create("CrashReporter").AddComponent<CrashReporter>(uploadBase);
    }

    // A directory that does not exist yet counts as empty. Sorting makes the order stable, though
    // it follows the names and not the time of the crash.
    std::vector<fs::path> CrashFiles() const
    {
        std::vector<fs::path> files;
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(DataDir / "crashes", missing))
            files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::vector<engine::json::Value> ParsedCrashFiles() const
    {
        std::vector<engine::json::Value> parsed;
        for (const auto& file : CrashFiles())
            parsed.push_back(engine::json::Value::Parse(engine::Files::ReadText(file).value_or("")));
        return parsed;
    }
};

TEST(CrashFingerprint, MatchesTheBackendsHashForKnownValues)
{
    EXPECT_EQ(CrashReporter::StringHash(""), 371857150U);
    EXPECT_EQ(CrashReporter::Fingerprint("abc", ""), "57ac2454");
    // The stack key joins the first four lines with "|": a message equal to it cancels out.
    EXPECT_EQ(CrashReporter::Fingerprint("at A|at B", "at A\nat B"), "00000000");
    // Together with the next check this fixes the depth at exactly four lines: lines five to ten
    // change nothing, while dropping the fourth does. Frames deeper down therefore do not split
    // one failure into several.
    EXPECT_EQ(CrashReporter::Fingerprint("m", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10"),
              CrashReporter::Fingerprint("m", "1\n2\n3\n4"));
    EXPECT_NE(CrashReporter::Fingerprint("m", "1\n2\n3"), CrashReporter::Fingerprint("m", "1\n2\n3\n4"));
    // Hashing stops at the first NUL unit.
    EXPECT_EQ(CrashReporter::StringHash(std::string("ab\0cd", 5)), CrashReporter::StringHash("ab"));
}

TEST(CrashJsonEscape, WritesTheFixedFormsAndReadsBackThroughAParser)
{
    struct Case {
        std::string Text;
        std::string Escaped;
    };
    // Line feed and carriage return have short escapes, while other control characters, the tab
    // included, take the four-digit form. A lone C3 byte begins a UTF-8 sequence that never
    // continues, so it becomes EF BF BD, the replacement character U+FFFD. The string with the NUL
    // is given its length, 3 + 1 + 4 + 1 = 9.
    const std::vector<Case> cases = {
        {"", ""},
        {"plain é → text", "plain é → text"},
        {"a\\b", "a\\\\b"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"line\nfeed\rreturn", "line\\nfeed\\rreturn"},
        {"tab\there", "tab\\u0009here"},
        {std::string("nul\0bell\x07", 9), "nul\\u0000bell\\u0007"},
        {"bad \xC3 byte", "bad \xEF\xBF\xBD byte"},
    };
    for (const auto& [text, escaped] : cases) {
        EXPECT_EQ(CrashReporter::JsonEscape(text), escaped) << text;
        // A byte that was replaced cannot come back as it was, so such text is left out of the
        // round trip through the parser.
        if (text.find('\xC3') == std::string::npos)
            EXPECT_EQ(engine::json::Value::Parse("\"" + escaped + "\"").AsString(), text) << text;
    }
}

TEST_F(CrashReporterTest, RepeatedExceptionsWriteThreeFilesEachAndKeepTheirOrderOfMembers)
{
    StartReporter();
    // Five equal exceptions leave three files, as samples are capped per fingerprint; the
    // different one has a count of its own, which makes four.
    for (int i = 0; i < 5; ++i)
        LogException("same failure");
    LogException("another failure");

    const auto files = ParsedCrashFiles();
    ASSERT_EQ(files.size(), 4U);
    std::vector<std::int64_t> sameSamples;
    int others = 0;
    for (const auto& file : files) {
        if (file.Find("message").AsString() == "std::runtime_error: same failure")
            sameSamples.push_back(file.Find("sample_index").AsInt());
        else
            ++others;
        EXPECT_FALSE(file.Find("version").AsString().empty());
        EXPECT_EQ(file.Find("stack").AsString(), "  at test");
        // The fingerprint covers the message as stored, with the type name in front, so it can be
        // worked out again from the file alone.
        EXPECT_EQ(file.Find("fingerprint").AsString(),
                  CrashReporter::Fingerprint(file.Find("message").AsString(), file.Find("stack").AsString()));
    }
    // File names need not sort in the order of the samples, so the indices are sorted before
    // comparing.
    std::sort(sameSamples.begin(), sameSamples.end());
    EXPECT_EQ(sameSamples, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(others, 1);

    const std::string text = engine::Files::ReadText(CrashFiles().front()).value_or("");
    EXPECT_TRUE(text.starts_with("{\"version\":\"")) << text;
    EXPECT_EQ(text.back(), '}');
    // The order is checked on the raw text, since looking members up in a parsed object would not
    // reveal it. Each key has to appear no earlier than the one before.
    std::size_t last = 0;
    for (const char* key :
         {"version", "platform", "device", "fingerprint", "sample_index", "message", "stack", "log_tail"}) {
        const std::size_t at = text.find(fmt::format("\"{}\":", key));
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GE(at, last) << key;
        last = at;
    }
    for (const auto& file : CrashFiles())
        EXPECT_TRUE(file.filename().string().starts_with("crash-")) << file;
}

TEST_F(CrashReporterTest, AMessageWithQuotesBackslashesAndLineBreaksSurvivesTheFile)
{
    StartReporter();
    // Holds each character that would break a JSON string if written as it is: quotes, a backslash
    // and both line-break characters.
    const std::string message = "path \"C:\\temp\"\r\nnext line";
    LogException(message, "at One\nat Two");
    const auto files = ParsedCrashFiles();
    ASSERT_EQ(files.size(), 1U);
    EXPECT_EQ(files[0].Find("message").AsString(), "std::runtime_error: " + message);
    EXPECT_EQ(files[0].Find("stack").AsString(), "at One\nat Two");
}

TEST_F(CrashReporterTest, TheTailHoldsTheLastTwoHundredLinesWithTheExceptionItself)
{
    // The reporter has to run before the flood, because it collects only lines logged while it is
    // listening.
    StartReporter();
    for (int i = 1; i <= 200; ++i)
        engine::Log::Info("[Test] line {:03}", i);
    LogException("after the flood"); // the 201st line pushes out line 001

    const auto files = ParsedCrashFiles();
    ASSERT_EQ(files.size(), 1U);
    const std::string tail = files[0].Find("log_tail").AsString();
    // The tail opens with the level of its oldest line, so the ring drops whole entries and does
    // not cut one in the middle.
    EXPECT_TRUE(tail.starts_with("[Log] ")) << tail.substr(0, 80);
    EXPECT_NE(tail.find("[Test] line 002"), std::string::npos);
    EXPECT_EQ(tail.find("[Test] line 001"), std::string::npos);
    EXPECT_TRUE(tail.ends_with(" std::runtime_error: after the flood\n  at test\n")) << tail.substr(tail.size() - 80);
    EXPECT_GT(tail.rfind("[Exception] "), tail.rfind("[Test] line 200"));
    // 200 ring lines, the exception's own carrying its stack on a second line.
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 201);
}

TEST_F(CrashReporterTest, WarningsAndErrorsOnlyEnterTheRing)
{
    StartReporter();
    engine::Log::Error("[Test] an error");
    engine::Log::Warning("[Test] a warning");
    // Only an exception produces a file; warnings and errors are kept as context for the tail of a
    // later one.
    EXPECT_TRUE(CrashFiles().empty());
}

TEST_F(CrashReporterTest, StartPrunesTheOldestFilesDownToFifty)
{
    const fs::path directory = DataDir / "crashes";
    fs::create_directories(directory);
    const auto now = fs::file_time_type::clock::now();
    // File i is i hours old, so 52 is the oldest. Fifty-three files against a cap of fifty leave
    // three to remove: 50, 51 and 52. Going by name would have taken 00 to 02.
    for (int i = 0; i < 53; ++i) {
        const fs::path file = directory / fmt::format("crash-2020-{:02}.json", i);
        ASSERT_FALSE(engine::Files::WriteAtomic(file, "{}"));
        // Names sort one way and ages the other, so that only the write time can pick the victims.
        fs::last_write_time(file, now - std::chrono::hours(i));
    }
    StartReporter();

    const auto files = CrashFiles();
    // This count relies on the unreachable backend: a successful upload would delete files as well
    // and bring it below the cap.
    EXPECT_EQ(files.size(), 50U);
    for (int oldest : {50, 51, 52})
        EXPECT_FALSE(fs::exists(directory / fmt::format("crash-2020-{:02}.json", oldest))) << oldest;
    EXPECT_TRUE(Logged("[CrashReporter] pruned 3 old crash file(s) (cap=50)."));
}

TEST_F(CrashReporterTest, AFailedWriteIsAWarningThatWritesNoFurtherCrash)
{
    StartReporter();
    // A file where the directory should be makes every write fail.
    fs::remove_all(DataDir / "crashes");
    // The swap happens after the start, so the reporter is already listening when its directory
    // turns into a file.
    ASSERT_FALSE(engine::Files::WriteAtomic(DataDir / "crashes", "in the way"));
    LogException("lost");
    // The warning passes through the same log the reporter listens to. Exactly one shows that
    // reporting a failed write does not set off another write.
    EXPECT_EQ(CountLogged("CrashReporter: write failed: "), 1);
    // The only exception is the one this test logged; had the failure been logged as an exception
    // too, each failed write would cause the next.
    EXPECT_EQ(std::count(Levels.begin(), Levels.end(), engine::LogLevel::Exception), 1);
}

TEST_F(CrashReporterTest, PendingFilesAreDeletedOnlyOnceTheBackendHasSettledThem)
{
    // Each file names the answer it gets; 0 is an answer that comes after the 5 s time-out.
    TestHttpServer server;
    server.Handle("/api/crashes", [](const TestHttpRequest& request) {
        const int status = static_cast<int>(engine::json::Value::Parse(request.Body).Find("answer").AsInt());
        TestHttpReply reply = TestHttpReply::Text(status == 0 ? 201 : status, "");
        // For the late answer the delay is two seconds longer than the client waits, so the upload
        // ends by time-out although the server would have said 201.
        reply.DelaySeconds = status == 0 ? CrashReporter::UploadTimeoutSeconds + 2 : 0;
        return reply;
    });
    const fs::path directory = DataDir / "crashes";
    const std::vector<int> answers = {201, 400, 404, 500, 0};
    // Pending files are picked up at the start, so they are written first. Doubled braces print as
    // single ones: the file for 500 holds {\"answer\":500}.
    for (int answer : answers)
        ASSERT_FALSE(engine::Files::WriteAtomic(directory / fmt::format("crash-{}.json", answer),
                                                fmt::format("{{\"answer\":{}}}", answer)));

    StartReporter(server.Url(""));
    // No running task means that every upload has ended one way or another. The limit of 20 s
    // leaves room for the one that has to time out.
    ASSERT_TRUE(RunUntil([&] { return Engine().Context().Tasks().RunningCount() == 0; }, 20));

    for (int answer : answers) {
        // 201, 400 and 404 are final, as sending the same file again would change nothing. A 500
        // or a time-out may pass, so those files stay for a later start.
        const bool kept = answer == 500 || answer == 0;
        EXPECT_EQ(fs::exists(directory / fmt::format("crash-{}.json", answer)), kept) << answer;
    }
    const auto requests = server.Requests();
    // One request for each file: a failed upload is not repeated within the same run.
    ASSERT_EQ(requests.size(), answers.size());
    for (const auto& request : requests) {
        EXPECT_EQ(request.Method, "POST");
        EXPECT_EQ(request.Path, "/api/crashes");
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        EXPECT_TRUE(request.Body.starts_with("{\"answer\":")) << request.Body;
    }
}

TEST_F(CrashReporterTest, UploadsGoToTheBootObjectsBackendElseTheDevelopmentOne)
{
    // Without a boot object there is no configured backend, which is the condition for the
    // fallback checked next.
    ASSERT_EQ(quamel::AppEntry::Instance(), nullptr);
    EXPECT_EQ(CrashReporter::UploadBase(), quamel::AppEntry::BuiltInDevApiBase());

    TestHttpServer server;
    // Has to precede Restart, so that the boot object created afterwards finds the address.
    Environment = {{"QUAMEL_API_BASE", server.Url("")}};
    Restart();
    // The boot object moves on to Home, so that scene must be registered before it is added.
    World().RegisterScene("Home", [](engine::World& world) { world.Create("content"); });
    World().Create("AppEntry").AddComponent<quamel::AppEntry>();
    EXPECT_EQ(CrashReporter::UploadBase(), server.Url(""));
}

} // namespace
