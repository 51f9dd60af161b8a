/*
 * Drives the HTTP client against a small local server and checks both ends of the exchange: what
 * the caller gets back and what the server recorded. A typical test registers a reply under a
 * path, builds a request with Get and passes it to Run, which keeps the engine turning until the
 * operation is done and hands over its response. Tests that watch the operation, a coroutine or a
 * shutdown call Http::Send or Http::Fetch themselves. A reply must be registered before its
 * request is sent, since an unknown path is answered with 404.
 */
#include "Net/Http.h"
#include "Core/Context.h"
#include "Core/Lifetime.h"
#include "Core/PostQueue.h"
#include "Core/Task.h"
#include "support/EngineFixture.h"
#include "support/TestHttpServer.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

using namespace engine;
using testing_support::EngineFixture;
using testing_support::TestHttpReply;
using testing_support::TestHttpServer;

namespace {

// Far below both the 60 second stall and the 5 second ceiling of the test that uses it, so a
// request that ends in time was ended by its timeout.
constexpr double ShortTimeoutSeconds = 0.3;

std::string ReadFile(const std::filesystem::path& path)
{
    // A file that cannot be opened reads as an empty string, so a missing file shows up as a
    // failed comparison with the expected text.
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

void WriteFile(const std::filesystem::path& path, const std::string& content)
{
    // The temporary stream replaces earlier content and closes at the end of the statement, so the
    // text is on disk before the caller goes on.
    std::ofstream(path, std::ios::binary) << content;
}

std::filesystem::path PartOf(std::filesystem::path target)
{
    // Appends to the whole name instead of replacing the extension: avatar.bin becomes
    // avatar.bin.part.
    target += ".part";
    return target;
}

bool ThreadNamed(const std::string& name)
{
    // Linux keeps one directory per live thread here, with the thread's name in comm. The kernel
    // cuts names to 15 characters and the extraction below stops at white space, so a longer name
    // or one with spaces would not be found.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::ifstream(task.path() / "comm") >> comm;
        if (comm == name)
            return true;
    }
    return false;
}

// The request is taken by value so that it lives in the coroutine's frame across the suspension.
// Both pointers must stay valid until the task ends. Nothing suspends between the two writes, so a
// caller polling `out` from the main loop finds the flag set as well.
Task<> FetchInto(HttpRequest request, std::optional<HttpResponse>* out, bool* onMainThread)
{
    *out = co_await Http::Fetch(std::move(request));
    *onMainThread = MainThread::IsCurrent();
}

Task<> WaitAndMark(std::shared_ptr<HttpOperation> operation, bool* resumed)
{
    // The frame's own shared pointer keeps the operation alive while the task is suspended. If the
    // task is cancelled here, the flag stays false.
    co_await operation->Wait();
    *resumed = true;
}

class HttpTest : public EngineFixture {
protected:
    HttpRequest Get(const std::string& target) const
    {
        HttpRequest request;
        request.Url = Server.Url(target);
        return request;
    }

    HttpResponse Run(HttpRequest request)
    {
        auto operation = Http::Send(std::move(request));
        // A wait that runs out is recorded as a failure but does not stop the test: the ASSERT
        // macros cannot be used in a function that returns a value.
        EXPECT_TRUE(RunUntil([&] { return operation->Done(); }));
        return operation->Response();
    }

    // Belongs to the fixture object, which is new for each test, so replies and recorded requests
    // do not carry over. It also survives Restart, which replaces the engine and not the fixture.
    TestHttpServer Server;
};

TEST_F(HttpTest, GetDeliversStatusBodyAndHeadersOnTheMainThread)
{
    auto reply = TestHttpReply::Text(200, "hello");
    reply.Headers.emplace_back("X-Served-By", "test");
    Server.Reply("/greeting", reply);

    auto request = Get("/greeting?lang=en");
    request.UserAgent = "Probe/1.0";
    std::optional<HttpResponse> response;
    bool onMainThread = false;
    Spawn(FetchInto(request, &response, &onMainThread));
    ASSERT_TRUE(RunUntil([&] { return response.has_value(); }));

    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(response->Succeeded()) << response->Error;
    EXPECT_EQ(response->Status, 200);
    EXPECT_EQ(response->StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(response->Body, "hello");
    EXPECT_EQ(response->BytesReceived, 5);
    // Asked for in lower case although the server sends X-Served-By: the lookup ignores case. A
    // header that did not come reads as an empty string.
    EXPECT_EQ(response->Header("x-served-by"), "test");
    EXPECT_EQ(response->Header("X-Absent"), "");

    const auto received = Server.Requests();
    ASSERT_EQ(received.size(), 1U);
    EXPECT_EQ(received[0].Method, "GET");
    EXPECT_EQ(received[0].Target, "/greeting?lang=en");
    EXPECT_EQ(received[0].Header("User-Agent"), "Probe/1.0");

    auto operation = Http::Send(request);
    ASSERT_TRUE(RunUntil([&] { return operation->Done(); }));
    EXPECT_EQ(operation->Progress(), 1.0F);
    EXPECT_EQ(operation->BytesReceived(), 5);
}

TEST_F(HttpTest, MethodsCarryTheirBodyAndHeadersToTheServer)
{
    struct Case {
        std::string Method;
        std::string Body;
        bool SendEmptyBody;
        // No value means that the header must not be sent at all, which differs from sending a
        // length of 0.
        std::optional<std::string> ContentLength;
    };
    // An empty POST still announces a length of 0, while an empty DELETE leaves the header out
    // unless SendEmptyBody is set. The JSON text is 15 bytes long, the raw one 9.
    const Case cases[] = {
        {"POST", R"({"name":"door"})", false, "15"}, {"POST", "", false, "0"},  {"PUT", "raw bytes", false, "9"},
        {"DELETE", "", false, std::nullopt},         {"DELETE", "", true, "0"},
    };
    Server.Reply("/items", TestHttpReply::Text(201, "made"));

    for (const auto& item : cases) {
        SCOPED_TRACE(item.Method + " '" + item.Body + "'");
        auto request = Get("/items");
        request.Method = item.Method;
        request.Body = item.Body;
        request.SendEmptyBody = item.SendEmptyBody;
        request.Headers = {{"Authorization", "Bearer abc"}, {"X-Empty", ""}};
        const auto response = Run(request);
        EXPECT_TRUE(response.Succeeded()) << response.Error;
        EXPECT_EQ(response.Status, 201);

        const auto arrived = Server.Requests().back();
        EXPECT_EQ(arrived.Method, item.Method);
        EXPECT_EQ(arrived.Body, item.Body);
        EXPECT_EQ(arrived.Header("Content-Length"), item.ContentLength);
        EXPECT_EQ(arrived.Header("Authorization"), "Bearer abc");
        // The server's lookup gives no value for an absent header, so this holds only if X-Empty
        // arrived, with nothing in it.
        EXPECT_EQ(arrived.Header("X-Empty"), "");
        // A body sent without a content type must not be given one on the way. An Expect header
        // would make the client hold the body back until the server agrees to take it.
        EXPECT_EQ(arrived.Header("Content-Type"), std::nullopt);
        EXPECT_EQ(arrived.Header("Expect"), std::nullopt);
    }

    auto typed = Get("/items");
    typed.Method = "POST";
    typed.Body = "{}";
    typed.Headers = {{"Content-Type", "application/json"}};
    Run(typed);
    EXPECT_EQ(Server.Requests().back().Header("Content-Type"), "application/json");
}

TEST_F(HttpTest, ErrorStatusReadsAsItsStatusLine)
{
    auto terse = TestHttpReply::Text(503, "busy");
    // The reply carries no reason phrase, so the "Service Unavailable" expected below has to be
    // derived from the status code.
    terse.Reason = "";
    Server.Reply("/terse", terse);

    const auto missing = Run(Get("/missing"));
    EXPECT_EQ(missing.Status, 404);
    EXPECT_EQ(missing.StatusLine, "HTTP/1.1 404 Not Found");
    EXPECT_EQ(missing.Error, "HTTP/1.1 404 Not Found");
    // An error status still delivers its body; the error text comes from the status line, not from
    // the body.
    EXPECT_EQ(missing.Body, "not found");

    const auto busy = Run(Get("/terse"));
    EXPECT_EQ(busy.Status, 503);
    EXPECT_EQ(busy.Error, "HTTP/1.1 503 Service Unavailable");
}

TEST_F(HttpTest, RefusedConnectionFailsWithoutNamingTheUrl)
{
    std::string url;
    std::string port;
    {
        // Lives just long enough to lend its port: after this block nothing listens there, and
        // connecting to it fails.
        TestHttpServer gone;
        port = std::to_string(gone.Port());
        url = gone.Url("/private?token=hunter2");
    }
    HttpRequest request;
    request.Url = url;
    const auto response = Run(request);

    EXPECT_EQ(response.Status, 0);
    EXPECT_EQ(response.StatusLine, "");
    // Without this, an empty error would pass the three searches below without proving anything.
    ASSERT_FALSE(response.Error.empty());
    EXPECT_EQ(response.Error.find("hunter2"), std::string::npos) << response.Error;
    EXPECT_EQ(response.Error.find("127.0.0.1"), std::string::npos) << response.Error;
    EXPECT_EQ(response.Error.find(port), std::string::npos) << response.Error;
}

TEST_F(HttpTest, TimeOutEndsAStalledRequest)
{
    auto stalled = TestHttpReply::Text(200, "too late");
    stalled.DelaySeconds = 60;
    Server.Reply("/stalled", stalled);

    auto request = Get("/stalled");
    request.TimeoutSeconds = ShortTimeoutSeconds;
    const auto started = std::chrono::steady_clock::now();
    const auto response = Run(request);

    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_EQ(response.Status, 0);
    EXPECT_FALSE(response.Succeeded());
    // Status 0 and an empty body show that no part of the late reply reached the caller.
    EXPECT_EQ(response.Body, "");
}

TEST_F(HttpTest, SizeLimitStopsTheDownloadAsItArrives)
{
    constexpr std::int64_t Limit = 64 * 1024;
    struct Case {
        const char* Name;
        std::size_t Size;
        bool Chunked;
        bool Fits;
    };
    // The oversized replies are 4 MiB, 64 times the limit. The first gives its length up front;
    // the chunked one does not, so its size shows only by counting what arrives. The last case
    // makes the limit inclusive: exactly 65536 bytes still succeed.
    const Case cases[] = {
        {"announced too large", 4 * 1024 * 1024, false, false},
        {"streamed too large", 4 * 1024 * 1024, true, false},
        {"exactly the limit", Limit, true, true},
    };

    for (const auto& item : cases) {
        SCOPED_TRACE(item.Name);
        auto reply = TestHttpReply::Text(200, std::string(item.Size, 'x'));
        reply.Chunked = item.Chunked;
        Server.Reply("/big", reply);

        auto request = Get("/big");
        request.MaxBytes = Limit;
        const auto response = Run(request);

        // Holds for the refused downloads too: the count stops at the limit and does not include
        // the bytes that broke it.
        EXPECT_LE(response.BytesReceived, Limit);
        EXPECT_EQ(response.TooLarge, !item.Fits);
        if (item.Fits) {
            EXPECT_TRUE(response.Succeeded()) << response.Error;
            EXPECT_EQ(response.BytesReceived, Limit);
        } else {
            EXPECT_EQ(response.Error, "The download is larger than its limit of 65536 bytes");
        }
    }
}

TEST_F(HttpTest, DownloadToFileReplacesTheTargetOnlyOnSuccess)
{
    const auto target = DataDir / "avatar.bin";
    WriteFile(target, "old");
    Server.Reply("/avatar", TestHttpReply::Text(200, "new content"));

    auto request = Get("/avatar");
    request.ToFile = target;
    const auto response = Run(request);
    EXPECT_TRUE(response.Succeeded()) << response.Error;
    // Content that goes to a file is not kept in the response as well; its 11 bytes are still
    // counted.
    EXPECT_EQ(response.Body, "");
    EXPECT_EQ(response.BytesReceived, 11);
    EXPECT_EQ(ReadFile(target), "new content");
    EXPECT_FALSE(std::filesystem::exists(PartOf(target)));
}

TEST_F(HttpTest, FailedDownloadLeavesTheOldTargetAndNoPartFile)
{
    auto hangup = TestHttpReply{};
    hangup.Hangup = true;
    auto oversized = TestHttpReply::Text(200, std::string(256 * 1024, 'x'));
    oversized.Chunked = true;
    Server.Reply("/hangup", hangup);
    Server.Reply("/oversized", oversized);

    const auto target = DataDir / "world.bin";
    // Three ways to fail: an error status whose body must not land in the target, a connection
    // dropped by the server, and 256 KiB against a limit of 64 KiB.
    for (const std::string path : {"/missing", "/hangup", "/oversized"}) {
        SCOPED_TRACE(path);
        // Written anew each round, so that damage done by one failure cannot show up as the result
        // of the next.
        WriteFile(target, "old");
        auto request = Get(path);
        request.ToFile = target;
        request.MaxBytes = 64 * 1024;
        const auto response = Run(request);

        EXPECT_FALSE(response.Succeeded());
        EXPECT_EQ(ReadFile(target), "old");
        EXPECT_FALSE(std::filesystem::exists(PartOf(target)));
    }
}

TEST_F(HttpTest, FileUrlReadsABundledAsset)
{
    const auto asset = DataDir / "asset.txt";
    WriteFile(asset, "bundled");

    HttpRequest request;
    request.Url = "file://" + asset.string();
    auto operation = Http::Send(request);
    ASSERT_TRUE(RunUntil([&] { return operation->Done(); }));
    EXPECT_TRUE(operation->Response().Succeeded()) << operation->Response().Error;
    EXPECT_EQ(operation->Response().Body, "bundled");
    // A file read involves no server, yet its progress must end at 1 as a download's does.
    EXPECT_EQ(operation->Progress(), 1.0F);

    request.Url = "file://" + (DataDir / "absent.txt").string();
    const auto missing = Run(request);
    EXPECT_FALSE(missing.Succeeded());
    // The error of a missing file must not give away its path, just as a refused connection does
    // not give away its URL.
    EXPECT_EQ(missing.Error.find("absent"), std::string::npos) << missing.Error;
}

TEST_F(HttpTest, RedirectsAreFollowedOnlyWithinHttp)
{
    const auto secret = DataDir / "secret.txt";
    WriteFile(secret, "classified");
    Server.Reply("/old", TestHttpReply::Redirect("/new"));
    Server.Reply("/new", TestHttpReply::Text(200, "arrived"));
    Server.Reply("/to-file", TestHttpReply::Redirect("file://" + secret.string()));
    Server.Reply("/loop", TestHttpReply::Redirect("/loop"));

    const auto moved = Run(Get("/old"));
    EXPECT_TRUE(moved.Succeeded()) << moved.Error;
    EXPECT_EQ(moved.Status, 200);
    EXPECT_EQ(moved.StatusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(moved.Body, "arrived");
    // One request for the old path and one for the new; status and status line above are those of
    // the last reply.
    ASSERT_EQ(Server.Requests().size(), 2U);
    EXPECT_EQ(Server.Requests()[1].Path, "/new");

    const auto escaped = Run(Get("/to-file"));
    EXPECT_FALSE(escaped.Succeeded());
    EXPECT_EQ(escaped.Body.find("classified"), std::string::npos);

    const auto before = Server.Requests().size();
    const auto looped = Run(Get("/loop"));
    EXPECT_FALSE(looped.Succeeded());
    // The first request and five followed redirects make 6; the next redirect ends the chain as a
    // failure.
    EXPECT_EQ(Server.Requests().size() - before, 6U);
}

TEST_F(HttpTest, AnUnfollowedRedirectComesBackWithItsAbsoluteTarget)
{
    Server.Reply("/old", TestHttpReply::Redirect("/new?page=2", 301));
    Server.Reply("/new", TestHttpReply::Text(200, "arrived"));

    auto request = Get("/old");
    request.FollowRedirects = false;
    const auto response = Run(request);
    // With following turned off, the 301 is the answer that was asked for, so it counts as a
    // success.
    EXPECT_TRUE(response.Succeeded()) << response.Error;
    EXPECT_EQ(response.Status, 301);
    // The server sent the relative target /new?page=2; the caller gets it resolved against the
    // request's URL.
    EXPECT_EQ(response.RedirectUrl, Server.Url("/new?page=2"));
    EXPECT_EQ(Server.Requests().size(), 1U);

    // Once the redirect has been followed there is no target left to report.
    EXPECT_EQ(Run(Get("/old")).RedirectUrl, "");
}

TEST_F(HttpTest, ProxyComesFromTheEngineEnvironment)
{
    // The process's own variable points nowhere; only the engine's environment may send requests to a proxy.
    TestHttpServer nowhere;
    const std::string deadProxy = nowhere.Url();
    ASSERT_EQ(setenv("http_proxy", deadProxy.c_str(), 1), 0);
    // Removes the variable however the test is left, so that later tests in the same process do
    // not inherit it.
    struct Unset {
        ~Unset() { unsetenv("http_proxy"); }
    } unsetAtEnd;
    Server.Reply("/direct", TestHttpReply::Text(200, "direct"));

    EXPECT_EQ(Run(Get("/direct")).Body, "direct");
    EXPECT_TRUE(nowhere.Requests().empty());

    Env::Set("http_proxy", Server.Url());
    HttpRequest viaProxy;
    // The .invalid domain is reserved and never resolves, so this request can reach the fixture's
    // server only if that server is used as the proxy.
    viaProxy.Url = "http://origin.invalid/page";
    Run(viaProxy);
    const auto arrived = Server.Requests().back();
    // A proxy is sent the whole URL as the target, where an origin server would be sent just
    // /page.
    EXPECT_EQ(arrived.Target, "http://origin.invalid/page");
    EXPECT_EQ(arrived.Header("Host"), "origin.invalid");
}

TEST_F(HttpTest, RequestOutlivesTheTaskThatAwaitedIt)
{
    auto slow = TestHttpReply::Text(200, "late");
    slow.DelaySeconds = 0.2;
    Server.Reply("/slow", slow);

    auto operation = Http::Send(Get("/slow"));
    bool resumed = false;
    Lifetime owner;
    Context::Current().Tasks().Start(WaitAndMark(operation, &resumed), &owner, false, "waiter");
    // Cancels the waiter well within the reply's 0.2 second delay, so the operation has to finish
    // with no task waiting for it.
    Context::Current().Tasks().CancelOwnedBy(&owner, false);
    {
        // The returned task is destroyed at the end of this block without being awaited. Its
        // request must reach the server all the same, so Fetch has to send when it is called and
        // not at the first await.
        auto neverAwaited = Http::Fetch(Get("/unawaited"));
    }

    ASSERT_TRUE(RunUntil([&] { return operation->Done(); }));
    EXPECT_FALSE(resumed);
    EXPECT_EQ(operation->Response().Body, "late");
    ASSERT_TRUE(Server.WaitForRequests(2));
    // The two requests may arrive in either order, so the one that was never awaited is searched
    // for instead of indexed.
    const auto received = Server.Requests();
    EXPECT_TRUE(
        std::any_of(received.begin(), received.end(), [](const auto& got) { return got.Path == "/unawaited"; }));
}

TEST_F(HttpTest, EndingTheEngineStopsItsNetworkThreadMidRequest)
{
    auto stalled = TestHttpReply::Text(200, "never");
    stalled.DelaySeconds = 60;
    Server.Reply("/stalled", stalled);
    const auto target = DataDir / "pending.bin";

    auto request = Get("/stalled");
    request.ToFile = target;
    auto operation = Http::Send(request);
    // Makes sure the request is under way before the restart; otherwise the engine might end with
    // nothing in flight.
    ASSERT_TRUE(Server.WaitForRequests(1));
    // Shows that the name is the right one to look for, which gives the opposite check after the
    // restart its meaning.
    EXPECT_TRUE(ThreadNamed("http"));

    const auto started = std::chrono::steady_clock::now();
    Restart();
    // The stalled reply would take 60 seconds, so ending within 5 means that shutdown did not wait
    // for it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(ThreadNamed("http"));
    // The handle outlives the engine that made it, and a request cut off by shutdown is never
    // reported as done.
    EXPECT_FALSE(operation->Done());
    EXPECT_FALSE(std::filesystem::exists(PartOf(target)));
    EXPECT_FALSE(std::filesystem::exists(target));

    // The new engine has a network of its own.
    Server.Reply("/again", TestHttpReply::Text(200, "fresh"));
    EXPECT_EQ(Run(Get("/again")).Body, "fresh");
}

} // namespace
