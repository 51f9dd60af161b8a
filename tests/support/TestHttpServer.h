#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace testing_support {

struct TestCertificate;

using TestHttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// One scripted answer of the test server.
struct TestHttpReply {
    int Status = 200;
    /// Unset sends the code's usual phrase; "" sends none, as some servers do.
    std::optional<std::string> Reason;
    TestHttpHeaders Headers;
    std::string Body;
    /// Waits this long before answering; stopping the server cuts the wait short.
    double DelaySeconds = 0;
    /// Closes the connection without any answer.
    bool Hangup = false;
    /// Sends the body in chunks, without a Content-Length, so that the client cannot know its size in advance.
    bool Chunked = false;

    static TestHttpReply Text(int status, std::string body);
    static TestHttpReply Redirect(std::string location, int status = 302);
};

/// A request as the server received it.
struct TestHttpRequest {
    std::string Method;
    /// The path and query, as sent.
    std::string Target;
    /// The target without its query.
    std::string Path;
    TestHttpHeaders Headers;
    std::string Body;

    /// The first header of that name, in any case; none when it was not sent.
    std::optional<std::string> Header(std::string_view name) const;
};

/// "METHOD TARGET VERSION" and the header lines of a request's head (without its blank line); false for anything
/// else. For the test servers.
bool ParseTestHttpHead(std::string_view head, TestHttpRequest& request);
/// A socket listening on 127.0.0.1 and an ephemeral port, which goes to `port`; throws when none can be had.
int ListenOnLoopback(int& port);
/// Hands each connection the listener accepts to `accepted`, until `wake` becomes readable.
void AcceptUntilWoken(int listener, int wake, const std::function<void(int)>& accepted);

/// An HTTP/1.1 server on 127.0.0.1 and an ephemeral port, for tests: plain, or HTTPS with a test certificate. Each path
/// answers as the test scripted it (a path that nobody scripted answers "404 Not Found"), every request is kept for the
/// test to read, and each connection has a thread of its own, so a delayed answer holds up no other. Connections are
/// kept alive as the client asks; a request body needs a Content-Length. The destructor closes everything and joins
/// every thread.
class TestHttpServer {
public:
    using Handler = std::function<TestHttpReply(const TestHttpRequest&)>;

    explicit TestHttpServer(const TestCertificate* tls = nullptr);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int Port() const { return _port; }
    /// "http://127.0.0.1:PORT" (or "https://") followed by the target, which starts with "/".
    std::string Url(std::string_view target = "/") const;

    /// Answers every request for the path (its query aside) with this reply, until told otherwise.
    void Reply(const std::string& path, TestHttpReply reply);
    /// Answers the path with whatever the handler makes of each request. It runs on the connection's thread.
    void Handle(const std::string& path, Handler handler);

    std::vector<TestHttpRequest> Requests() const;
    /// Waits until this many requests have arrived in all; false when `seconds` pass first.
    bool WaitForRequests(std::size_t count, double seconds = 10) const;

private:
    struct Link;

    void AcceptLoop();
    void Serve(int connection);
    void Converse(Link& link);
    std::optional<TestHttpRequest> ReadRequest(Link& link, std::string& buffer) const;
    bool ReadMore(Link& link, std::string& buffer) const;
    bool SendAll(Link& link, std::string_view data) const;
    bool SendReply(Link& link, const TestHttpRequest& request, const TestHttpReply& reply) const;
    /// False once the server stops.
    bool WaitFor(int connection, short events) const;
    /// True when the time passed, false when the server stopped first.
    bool Pause(double seconds) const;
    TestHttpReply Answer(const TestHttpRequest& request);

    std::shared_ptr<void> _tls;
    int _listener = -1;
    int _wakeRead = -1;
    int _wakeWrite = -1;
    int _port = 0;

    mutable std::mutex _mutex;
    mutable std::condition_variable _arrived;
    std::map<std::string, Handler> _handlers;
    std::vector<TestHttpRequest> _requests;
    std::vector<std::thread> _connections;

    std::thread _acceptor;
};

} // namespace testing_support
