#pragma once

#include "Core/Task.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
    std::string Method = "GET";
    /// http://, https:// or file://. Redirects are followed, but never away from HTTP(S).
    std::string Url;
    /// Off, a redirect comes back as the response, with its target in `RedirectUrl`, for a caller that must
    /// check every hop before it goes there.
    bool FollowRedirects = true;
    HttpHeaders Headers;
    /// Sent as is, with no content type made up for it, when not empty or when `SendEmptyBody` is set. A POST
    /// always carries a body, an empty one when there is none.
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
    /// The reply's status code; 0 when no reply arrived, and for a file:// read.
    int Status = 0;
    /// As the server sent it, for instance "HTTP/1.1 404 Not Found"; "" without a reply. Where the server sent
    /// no reason phrase, as over HTTP/2, the standard one is added: "HTTP/2 404 Not Found".
    std::string StatusLine;
    /// Empty on success; else the transport's error text, or the status line for a status of 400 or more.
    /// Never a URL. After an error the body holds what arrived, such as a server's explanation of a 404.
    std::string Error;
    /// The reply body, unless it went to `ToFile`.
    std::string Body;
    /// The final reply's headers, after any redirects.
    HttpHeaders Headers;
    std::int64_t BytesReceived = 0;
    /// The body went over the request's `MaxBytes` and was cut off; `Error` says so too.
    bool TooLarge = false;
    /// Where a redirect reply that was not followed points, as an absolute URL; "" otherwise.
    std::string RedirectUrl;

    bool Succeeded() const { return Error.empty(); }
    /// The first header of that name, in any case; "" when there is none.
    std::string Header(std::string_view name) const;
};

/// A request on its way. It goes out and completes whether or not anyone still waits for it; its result is
/// delivered on the main thread.
class HttpOperation {
public:
    /// Main thread, as is the response.
    bool Done() const { return _done; }
    /// The download's fraction, 0 to 1; 0 while the size is unknown, 1 once it succeeded. Any thread.
    float Progress() const { return _progress.load(); }
    /// Of the body so far. Any thread.
    std::int64_t BytesReceived() const { return _received.load(); }
    /// The body's length as the reply's Content-Length announced it; -1 before the headers, or when the reply
    /// sent none or no number. Any thread.
    std::int64_t AnnouncedBytes() const { return _announced.load(); }
    /// Valid once `Done`.
    const HttpResponse& Response() const { return _response; }

    /// Awaits the response; resumes on the main thread. Destroying the awaiting task leaves the request be.
    Task<HttpResponse> Wait();

private:
    friend class HttpService;
    bool _done = false;
    std::atomic<float> _progress = 0;
    std::atomic<std::int64_t> _received = 0;
    std::atomic<std::int64_t> _announced = -1;
    HttpResponse _response;
    std::vector<Completion<HttpResponse>> _waiters;
};

/// HTTP on a network thread of the running context. Certificates are verified (SSL_CERT_FILE and the usual
/// proxy variables of the context's environment are honoured). Main thread; a request goes to the network
/// inside the call, and whatever is still in flight when the context ends is dropped with it.
struct Http {
    static std::shared_ptr<HttpOperation> Send(HttpRequest request);
    /// Sends at once and awaits. Destroying the awaiting task leaves the request to finish on its own.
    static Task<HttpResponse> Fetch(HttpRequest request);
    /// Requests sent whose results have not reached the main thread yet.
    static int InFlight();
};

} // namespace engine
