#pragma once

#include "Core/Task.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string Method = "GET";
    /// http://, https:// or file://. Redirects are followed, but never away from HTTP(S).
    std::string Url;
    HttpHeaders Headers;
    /// Sent as is when not empty (or when `SendEmptyBody` is set, for a POST without content).
    std::string Body;
    bool SendEmptyBody = false;
    /// For the whole request; 0 waits for ever.
    double TimeoutSeconds = 30;
    /// The download stops, and fails, as soon as more than this arrives; 0 for no limit.
    std::int64_t MaxBytes = 0;
    /// When set, the body streams to this file through a ".part" sibling that replaces it only on success.
    std::filesystem::path ToFile;
    /// Sent as the User-Agent header when not empty.
    std::string UserAgent;
};

struct HttpResponse {
    /// The reply's status code; 0 when no reply arrived.
    int Status = 0;
    /// As the server sent it, for instance "HTTP/1.1 404 Not Found"; "" without a reply.
    std::string StatusLine;
    /// Empty on success; else the transport's error text, or the status line for an error status. Never a URL.
    std::string Error;
    /// The reply body, unless it went to `ToFile`.
    std::string Body;
    HttpHeaders Headers;
    std::int64_t BytesReceived = 0;

    bool Succeeded() const { return Error.empty(); }
    std::string Header(std::string_view name) const;
};

/// A request on its way. It goes out and completes whether or not anyone still waits for it; its result is
/// delivered on the main thread.
class HttpOperation {
public:
    bool Done() const { return _done; }
    /// The download's fraction, 0 to 1; 0 while the size is unknown.
    float Progress() const { return _progress.load(); }
    std::int64_t BytesReceived() const { return _received.load(); }
    /// Valid once `Done`.
    const HttpResponse& Response() const { return _response; }

    /// Awaits the response; resumes on the main thread.
    Task<HttpResponse> Wait();

private:
    friend class HttpService;
    bool _done = false;
    std::atomic<float> _progress = 0;
    std::atomic<std::int64_t> _received = 0;
    HttpResponse _response;
    std::vector<Completion<HttpResponse>> _waiters;
};

/// HTTP on a network thread of the running context. Certificates are verified (SSL_CERT_FILE and the usual
/// proxy variables are honoured).
struct Http {
    static std::shared_ptr<HttpOperation> Send(HttpRequest request);
    /// Sends and awaits. Destroying the awaiting task leaves the request to finish on its own.
    static Task<HttpResponse> Fetch(HttpRequest request);
};

} // namespace engine
