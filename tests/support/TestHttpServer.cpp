/*
 * Serves scripted HTTP/1.1 replies over loopback sockets, with one accepting thread and one thread
 * per connection. AcceptLoop starts Serve for each socket, Serve sets up TLS when asked, and
 * Converse loops through reading a request, recording it, finding its handler and sending the
 * reply. One mutex guards the handlers, the recorded requests and the list of threads, and it is
 * not held while a handler runs. Waits in poll also watch a wake pipe, which lets the destructor
 * interrupt them.
 */
#include "support/TestHttpServer.h"

#include "support/TestCertificate.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Checked before each further read, so the buffer may pass this by up to ReadBytes while the end
// of the head is sought.
constexpr std::size_t MaxHeadBytes = 64 * 1024;
constexpr std::size_t ReadBytes = 16 * 1024;
constexpr std::size_t ChunkBytes = 16 * 1024;
constexpr int Backlog = 64;
constexpr double MillisecondsPerSecond = 1000;
/// A client that stalls inside the TLS handshake or a record gives up its connection after this long.
constexpr int TlsStallSeconds = 10;

constexpr std::array<std::pair<int, const char*>, 20> ReasonPhrases{{
    {100, "Continue"},
    {200, "OK"},
    {201, "Created"},
    {204, "No Content"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {409, "Conflict"},
    {413, "Content Too Large"},
    {429, "Too Many Requests"},
    {500, "Internal Server Error"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
}};

std::string ReasonFor(int status)
{
    for (const auto& [code, phrase] : ReasonPhrases)
        if (code == status)
            return phrase;
    return "Unknown";
}

// The four-iterator form of std::equal compares lengths too, so a mere prefix does not match. The
// casts are needed because tolower is undefined for negative char values.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string> FindHeader(const TestHttpHeaders& headers, std::string_view name)
{
    for (const auto& [key, value] : headers)
        if (EqualsNoCase(key, name))
            return value;
    return std::nullopt;
}

} // namespace

// Takes the head without its closing blank line. Headers are appended, so the request should start
// empty, and after a false return it may be partly filled.
bool ParseTestHttpHead(std::string_view head, TestHttpRequest& request)
{
    const auto lineEnd = head.find("\r\n");
    const auto requestLine = head.substr(0, lineEnd);
    const auto firstSpace = requestLine.find(' ');
    // Without a first space, npos + 1 wraps to 0 and this searches from the start again; the check
    // below rejects that line anyway.
    const auto secondSpace = requestLine.find(' ', firstSpace + 1);
    if (firstSpace == std::string_view::npos || secondSpace == std::string_view::npos)
        return false;
    request.Method = requestLine.substr(0, firstSpace);
    request.Target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    // The target "/a?b=1" gives the path "/a". Without a question mark find gives npos, and substr
    // takes the whole target.
    request.Path = request.Target.substr(0, request.Target.find('?'));

    auto rest = lineEnd == std::string_view::npos ? std::string_view() : head.substr(lineEnd + 2);
    while (!rest.empty()) {
        const auto end = rest.find("\r\n");
        const auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        const auto colon = line.find(':');
        if (colon == std::string_view::npos)
            return false;
        request.Headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    }
    return true;
}

// The caller owns the returned socket and has to close it.
int ListenOnLoopback(int& port)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 makes the kernel pick a free port, and getsockname below overwrites the address with
    // the one it chose.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (listener < 0 || bind(listener, generic, length) != 0 || listen(listener, Backlog) != 0
        || getsockname(listener, generic, &length) != 0) {
        close(listener);
        throw std::runtime_error("test server: cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return listener;
}

TestHttpReply TestHttpReply::Text(int status, std::string body)
{
    TestHttpReply reply;
    reply.Status = status;
    reply.Headers = {{"Content-Type", "text/plain"}};
    reply.Body = std::move(body);
    return reply;
}

TestHttpReply TestHttpReply::Redirect(std::string location, int status)
{
    TestHttpReply reply;
    reply.Status = status;
    reply.Headers = {{"Location", std::move(location)}};
    return reply;
}

std::optional<std::string> TestHttpRequest::Header(std::string_view name) const
{
    return FindHeader(Headers, name);
}

/// One connection, with TLS over it or not. Used by its connection's thread only.
struct TestHttpServer::Link {
    // Closed by Serve, not by this struct.
    int Socket = -1;
    SSL* Tls = nullptr;

    // Has to run while the socket is still open, since SSL_shutdown sends the closing alert
    // through it.
    ~Link()
    {
        if (Tls) {
            SSL_shutdown(Tls);
            SSL_free(Tls);
        }
        ERR_clear_error();
    }
    bool Pending() const { return Tls && SSL_pending(Tls) > 0; }
};

// The certificate is used during construction alone; the server keeps the context made from it, so
// the caller may drop it afterwards.
TestHttpServer::TestHttpServer(const TestCertificate* tls)
{
    if (tls)
        _tls = tls->ServerContext();
    std::array<int, 2> wake{};
    if (pipe2(wake.data(), O_CLOEXEC) != 0)
        throw std::runtime_error("test server: no pipe");
    _wakeRead = wake[0];
    _wakeWrite = wake[1];

    // A constructor that throws gets no destructor call, so the pipe is closed by hand here.
    try {
        _listener = ListenOnLoopback(_port);
    } catch (...) {
        close(_wakeRead);
        close(_wakeWrite);
        throw;
    }
    // Started last, because the thread uses the listener and the wake pipe at once.
    _acceptor = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    // The pipe is never read, so once written it wakes every wait of every thread for good.
    [[maybe_unused]] const auto written = write(_wakeWrite, "x", 1);
    // The acceptor is the one thread that adds to _connections, so after this join the list can be
    // walked without the lock.
    _acceptor.join();
    for (auto& connection : _connections)
        connection.join();
    // The descriptors close after every thread has ended, so none of them can still be polling
    // one.
    close(_listener);
    close(_wakeRead);
    close(_wakeWrite);
}

std::string TestHttpServer::Url(std::string_view target) const
{
    return std::string(_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port) + std::string(target);
}

void TestHttpServer::Reply(const std::string& path, TestHttpReply reply)
{
    // The handler keeps the reply and returns a fresh copy for each request.
    Handle(path, [reply = std::move(reply)](const TestHttpRequest&) { return reply; });
}

void TestHttpServer::Handle(const std::string& path, Handler handler)
{
    std::lock_guard lock(_mutex);
    // Replaces an earlier handler for the path. A request that is already being answered keeps the
    // copy it took.
    _handlers[path] = std::move(handler);
}

std::vector<TestHttpRequest> TestHttpServer::Requests() const
{
    std::lock_guard lock(_mutex);
    return _requests;
}

bool TestHttpServer::WaitForRequests(std::size_t count, double seconds) const
{
    std::unique_lock lock(_mutex);
    return _arrived.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return _requests.size() >= count; });
}

// Blocks the calling thread. Each accepted socket passes to the callback, which has to see that it
// gets closed.
void AcceptUntilWoken(int listener, int wake, const std::function<void(int)>& accepted)
{
    for (;;) {
        std::array<pollfd, 2> waits{{{listener, POLLIN, 0}, {wake, POLLIN, 0}}};
        // The wake pipe is looked at first, so a stop wins over a connection that arrives at the
        // same moment.
        if (poll(waits.data(), waits.size(), -1) < 0 || waits[1].revents != 0)
            return;
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            accepted(connection);
    }
}

void TestHttpServer::AcceptLoop()
{
    AcceptUntilWoken(_listener, _wakeRead, [this](int connection) {
        // Threads of finished connections stay in the list until the destructor joins them.
        std::lock_guard lock(_mutex);
        _connections.emplace_back([this, connection] { Serve(connection); });
    });
}

void TestHttpServer::Serve(int connection)
{
    // TLS writes to a client that has gone would raise SIGPIPE; blocked here, they fail with EPIPE instead.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    // The mask belongs to this thread alone, so the rest of the test process keeps its own. Plain
    // sends pass MSG_NOSIGNAL instead, which SSL_write has no way to take.
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    {
        // The link lives in an inner scope so that TLS ends before the socket is shut down and
        // closed.
        Link link;
        link.Socket = connection;
        if (_tls) {
            // SSL_accept and SSL_read can block halfway through a record, where the wake pipe is
            // not watched; the timeout bounds that wait.
            const timeval stall{TlsStallSeconds, 0};
            setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &stall, sizeof(stall));
            link.Tls = SSL_new(static_cast<SSL_CTX*>(_tls.get()));
            SSL_set_fd(link.Tls, connection);
        }
        // The wait before the handshake watches the wake pipe, so a client that connects and says
        // nothing does not hold up the destructor.
        if (!link.Tls || (WaitFor(connection, POLLIN) && SSL_accept(link.Tls) == 1))
            Converse(link);
    }
    shutdown(connection, SHUT_RDWR);
    close(connection);
}

void TestHttpServer::Converse(Link& link)
{
    // Kept across requests, because bytes read past the end of one request are the start of the
    // next.
    std::string buffer;
    while (auto request = ReadRequest(link, buffer)) {
        {
            // Recorded before it is answered, so a test can see a request whose reply is still
            // delayed or never comes.
            std::lock_guard lock(_mutex);
            _requests.push_back(*request);
        }
        _arrived.notify_all();

        const TestHttpReply reply = Answer(*request);
        // The delay comes before the hangup check, so a reply with both waits first and then
        // closes.
        if (reply.DelaySeconds > 0 && !Pause(reply.DelaySeconds))
            break;
        if (reply.Hangup || !SendReply(link, *request, reply))
            break;
        if (EqualsNoCase(request->Header("Connection").value_or(""), "close"))
            break;
    }
}

// None ends the connection without an error reply, whether the client left, the server stops, or
// the head is too long or does not parse.
std::optional<TestHttpRequest> TestHttpServer::ReadRequest(Link& link, std::string& buffer) const
{
    std::size_t headEnd = 0;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
        if (buffer.size() > MaxHeadBytes || !ReadMore(link, buffer))
            return std::nullopt;

    TestHttpRequest request;
    if (!ParseTestHttpHead(std::string_view(buffer).substr(0, headEnd), request))
        return std::nullopt;
    // The 4 covers the two line breaks that end the head; what stays in the buffer may already
    // hold part of the body.
    buffer.erase(0, headEnd + 4);

    // Such a client may hold its body back until it sees this interim answer, so it has to go out
    // before the body is read.
    if (EqualsNoCase(request.Header("Expect").value_or(""), "100-continue")
        && !SendAll(link, "HTTP/1.1 100 Continue\r\n\r\n"))
        return std::nullopt;
    const std::size_t length = std::stoul(request.Header("Content-Length").value_or("0"));
    while (buffer.size() < length)
        if (!ReadMore(link, buffer))
            return std::nullopt;
    // With 50 bytes buffered and a length of 30, the last 20 stay for the next request.
    request.Body = buffer.substr(0, length);
    buffer.erase(0, length);
    return request;
}

bool TestHttpServer::ReadMore(Link& link, std::string& buffer) const
{
    // Bytes that TLS has decrypted already wait inside it, where polling the socket cannot see them.
    if (!link.Pending() && !WaitFor(link.Socket, POLLIN))
        return false;
    std::array<char, ReadBytes> chunk{};
    const auto received = link.Tls ? SSL_read(link.Tls, chunk.data(), static_cast<int>(chunk.size()))
                                   : recv(link.Socket, chunk.data(), chunk.size(), 0);
    // Zero means that the other side closed, a negative value an error or a timeout; both end the
    // connection.
    if (received <= 0)
        return false;
    buffer.append(chunk.data(), static_cast<std::size_t>(received));
    return true;
}

// One call may take only part of the data, so each pass drops what was sent and waits again until
// the socket can take more.
bool TestHttpServer::SendAll(Link& link, std::string_view data) const
{
    while (!data.empty()) {
        if (!WaitFor(link.Socket, POLLOUT))
            return false;
        const auto sent = link.Tls ? SSL_write(link.Tls, data.data(), static_cast<int>(data.size()))
                                   : send(link.Socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

bool TestHttpServer::SendReply(Link& link, const TestHttpRequest& request, const TestHttpReply& reply) const
{
    std::string head =
        "HTTP/1.1 " + std::to_string(reply.Status) + " " + reply.Reason.value_or(ReasonFor(reply.Status)) + "\r\n";
    for (const auto& [name, value] : reply.Headers)
        head += name + ": " + value + "\r\n";
    // A scripted Content-Length is left as it is, so a test can announce a size that differs from
    // the body's.
    if (reply.Chunked)
        head += "Transfer-Encoding: chunked\r\n";
    else if (!FindHeader(reply.Headers, "Content-Length"))
        head += "Content-Length: " + std::to_string(reply.Body.size()) + "\r\n";
    head += "\r\n";
    if (!SendAll(link, head))
        return false;
    // A reply to HEAD announces the body's length as usual but ends after the headers.
    if (request.Method == "HEAD")
        return true;
    if (!reply.Chunked)
        return SendAll(link, reply.Body);

    const std::string_view body = reply.Body;
    // A body of 40000 bytes goes out as chunks of 16384, 16384 and 7232 bytes, with the sizes
    // written in hex as 4000, 4000 and 1c40. An empty body skips the loop and sends just the
    // closing zero chunk.
    for (std::size_t offset = 0; offset < body.size(); offset += ChunkBytes) {
        const auto chunk = body.substr(offset, ChunkBytes);
        char size[32];
        const int digits = std::snprintf(size, sizeof(size), "%zx\r\n", chunk.size());
        if (!SendAll(link, std::string_view(size, static_cast<std::size_t>(digits))) || !SendAll(link, chunk)
            || !SendAll(link, "\r\n"))
            return false;
    }
    return SendAll(link, "0\r\n\r\n");
}

// Also true when poll reports an error or a hangup on the connection; the read or write that
// follows then fails and shows it. There is no time limit.
bool TestHttpServer::WaitFor(int connection, short events) const
{
    std::array<pollfd, 2> waits{{{connection, events, 0}, {_wakeRead, POLLIN, 0}}};
    return poll(waits.data(), waits.size(), -1) > 0 && waits[1].revents == 0;
}

bool TestHttpServer::Pause(double seconds) const
{
    pollfd wake{_wakeRead, POLLIN, 0};
    // 2.5 seconds become 2500 milliseconds. Poll returns 0 when they run out, and more than 0 when
    // the wake pipe becomes readable.
    return poll(&wake, 1, static_cast<int>(std::lround(seconds * MillisecondsPerSecond))) == 0;
}

// The handler is copied out and called without the lock, so it may itself call Handle or Requests
// on this server, and a slow one does not block other connections. Paths have to match exactly.
TestHttpReply TestHttpServer::Answer(const TestHttpRequest& request)
{
    Handler handler;
    {
        std::lock_guard lock(_mutex);
        if (const auto found = _handlers.find(request.Path); found != _handlers.end())
            handler = found->second;
    }
    return handler ? handler(request) : TestHttpReply::Text(404, "not found");
}

} // namespace testing_support
