/*
 * Runs one request on a libcurl easy handle and turns what arrives into an `HttpResponse`.
 * `Prepare` checks the request, opens the part file of a download and sets the options; during the
 * transfer libcurl calls back with headers, body bytes and progress, which fill the reply and the
 * atomics shared with the caller. `Finish` then completes the response and moves a good download
 * into place; `Refused` takes its role when `Prepare` returned false. A body that cannot be taken
 * leaves its reason in `_tooLarge` or `_writeFailed`, which `ErrorText` consults before libcurl's
 * own code.
 */
#include "Net/HttpTransfer.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Net/HttpStatusLine.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <curl/curl.h>
#include <initializer_list>
#include <optional>
#include <system_error>

namespace engine {

namespace {

/// The schemes a request may start with, and the only ones a redirect may lead to.
constexpr const char* StartProtocols = "http,https,file";
constexpr const char* RedirectProtocols = "http,https";
constexpr long MaxRedirects = 5;
constexpr double MillisecondsPerSecond = 1000;

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    // std::equal with both ends given is false for unequal lengths. The casts are needed because
    // tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view Trim(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

/// A Content-Length value as a byte count; -1 for anything but a plain decimal number that fits.
std::int64_t ParseLength(std::string_view text)
{
    // The number has to fill the whole text: "1024" gives 1024, while "12, 12" stops at the comma
    // and gives -1, the same value `_announced` holds before a length is known.
    std::int64_t length = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (error != std::errc() || end != text.data() + text.size() || length < 0)
        return -1;
    return length;
}

std::string FirstSet(std::initializer_list<const char*> names)
{
    // A variable that is set but empty counts as unset, so the search goes on to the next name.
    for (const char* name : names)
        if (auto value = Env::Value(name); !value.empty())
            return value;
    return {};
}

bool HasHeader(const HttpHeaders& headers, std::string_view name)
{
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return EqualsNoCase(header.first, name); });
}

/// A request line or header that would break the request apart is refused rather than sent.
std::optional<std::string> CheckRequest(const HttpRequest& request)
{
    const bool methodIsToken =
        !request.Method.empty()
        && std::all_of(request.Method.begin(), request.Method.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!methodIsToken)
        return "The request method is not valid";
    for (const auto& [name, value] : request.Headers) {
        if (name.empty() || name.find_first_of(": \t\r\n") != std::string::npos)
            return "A request header has an invalid name";
        if (value.find_first_of("\r\n") != std::string::npos)
            return "A request header value holds a line break";
    }
    if (request.UserAgent.find_first_of("\r\n") != std::string::npos)
        return "The user agent holds a line break";
    return std::nullopt;
}

/// Collects the first failure of a run of curl_easy_setopt calls, so that none goes unnoticed.
class Options {
public:
    explicit Options(CURL* easy)
        : _easy(easy)
    {
    }
    template <class V>
    void Set(CURLoption option, V value)
    {
        // curl_easy_setopt is variadic and converts nothing, so callers must pass the exact type
        // the option reads: 1L for a long, curl_off_t for a _LARGE option. After a failure the
        // later calls are skipped, which keeps the first code.
        if (_result == CURLE_OK)
            _result = curl_easy_setopt(_easy, option, value);
    }
    CURLcode Result() const { return _result; }

private:
    CURL* _easy;
    CURLcode _result = CURLE_OK;
};

} // namespace

/// The C callbacks of the transport; each hands over to the transfer it was given and lets nothing escape.
struct HttpTransferCallbacks {
    static std::size_t Body(char* data, std::size_t size, std::size_t count, void* self)
    {
        const std::size_t length = size * count;
        return static_cast<HttpTransfer*>(self)->Receive({data, length}) ? length : 0;
    }

    static std::size_t Header(char* data, std::size_t size, std::size_t count, void* self)
    {
        const std::size_t length = size * count;
        // Storing a header allocates and may throw, and an exception must not unwind through
        // libcurl's C frames.
        try {
            return static_cast<HttpTransfer*>(self)->ReadHeaderLine({data, length}) ? length : 0;
        } catch (...) {
            return 0;
        }
    }

    static int Progress(void* self, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t)
    {
        static_cast<HttpTransfer*>(self)->ReportProgress(total, now);
        return 0;
    }
};

HttpRoute HttpRoute::FromEnvironment(std::string_view url)
{
    // The context's environment decides, not the process's: libcurl would read only the latter.
    HttpRoute route;
    route.CaFile = Env::Value("SSL_CERT_FILE");
    // As in libcurl itself, HTTP_PROXY in capitals is not read. Other schemes, `file` among them,
    // get no proxy.
    if (StartsWithNoCase(url, "https:"))
        route.Proxy = FirstSet({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"});
    else if (StartsWithNoCase(url, "http:"))
        route.Proxy = FirstSet({"http_proxy", "all_proxy", "ALL_PROXY"});
    route.NoProxy = FirstSet({"no_proxy", "NO_PROXY"});
    return route;
}

void HttpTransfer::EasyFree::operator()(void* easy) const
{
    curl_easy_cleanup(easy);
}

void HttpTransfer::ListFree::operator()(curl_slist* list) const
{
    curl_slist_free_all(list);
}

// The three atomics are held by reference, so they must outlive the transfer.
HttpTransfer::HttpTransfer(HttpRequest request, HttpRoute route, std::atomic<std::int64_t>& received,
                           std::atomic<float>& progress, std::atomic<std::int64_t>& announced)
    : _request(std::move(request))
    , _route(std::move(route))
    , _received(received)
    , _progress(progress)
    , _announced(announced)
{
}

HttpTransfer::~HttpTransfer()
{
    // After a successful download `_partPath` is empty and this deletes nothing; a transfer
    // dropped midway loses its part file here.
    DiscardPartFile();
}

bool HttpTransfer::Prepare()
{
    if (auto problem = CheckRequest(_request)) {
        _refusal = *problem;
        return false;
    }
    _easy.reset(curl_easy_init());
    if (!_easy) {
        _refusal = "The request could not be set up";
        return false;
    }
    if (!_request.ToFile.empty() && !OpenPartFile())
        return false;

    CURL* easy = _easy.get();
    Options options(easy);
    options.Set(CURLOPT_URL, _request.Url.c_str());
    options.Set(CURLOPT_PROTOCOLS_STR, StartProtocols);
    options.Set(CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols);
    options.Set(CURLOPT_FOLLOWLOCATION, _request.FollowRedirects ? 1L : 0L);
    options.Set(CURLOPT_MAXREDIRS, MaxRedirects);
    options.Set(CURLOPT_SSL_VERIFYPEER, 1L);
    options.Set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!_route.CaFile.empty())
        options.Set(CURLOPT_CAINFO, _route.CaFile.c_str());
    // An empty proxy turns off libcurl's own look at the process environment.
    options.Set(CURLOPT_PROXY, _route.Proxy.c_str());
    if (!_route.NoProxy.empty())
        options.Set(CURLOPT_NOPROXY, _route.NoProxy.c_str());
    options.Set(CURLOPT_NOSIGNAL, 1L);
    if (_request.TimeoutSeconds > 0) {
        // libcurl reads 0 as no time-out, so a tiny limit is raised to 1 ms: 0.0004 s rounds to 0
        // and becomes 1, while 1.5 s gives 1500.
        const long milliseconds = std::max(1L, std::lround(_request.TimeoutSeconds * MillisecondsPerSecond));
        options.Set(CURLOPT_TIMEOUT_MS, milliseconds);
    }
    // This stops a reply whose announced length is already too large; `Receive` counts the bytes
    // that really come, for replies that announce none.
    if (_request.MaxBytes > 0)
        options.Set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(_request.MaxBytes));
    if (!_request.UserAgent.empty())
        options.Set(CURLOPT_USERAGENT, _request.UserAgent.c_str());

    // A POST always carries a body, if only an empty one: without a length a server waits for it.
    const bool sendsBody = !_request.Body.empty() || _request.SendEmptyBody || _request.Method == "POST";
    if (_request.Method == "HEAD") {
        options.Set(CURLOPT_NOBODY, 1L);
    } else if (sendsBody) {
        // libcurl copies the other strings but not the body, so `_request.Body` must stay
        // untouched until the transfer ends. The explicit size lets the body hold zero bytes.
        // POSTFIELDS alone makes the request a POST, hence the override for other methods.
        options.Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(_request.Body.size()));
        options.Set(CURLOPT_POSTFIELDS, _request.Body.c_str());
        if (_request.Method != "POST")
            options.Set(CURLOPT_CUSTOMREQUEST, _request.Method.c_str());
    } else if (_request.Method != "GET") {
        options.Set(CURLOPT_CUSTOMREQUEST, _request.Method.c_str());
    }

    curl_slist* headers = nullptr;
    const auto append = [&](const std::string& line) {
        if (curl_slist* longer = curl_slist_append(headers, line.c_str()))
            headers = longer;
    };
    // libcurl drops a header written as "Name:" and sends an empty one for "Name;", so an empty
    // value needs the semicolon. The bare "Content-Type:" and "Expect:" below use the first form
    // to remove libcurl's own.
    for (const auto& [name, value] : _request.Headers)
        append(value.empty() ? name + ";" : name + ": " + value);
    // The body is sent as it is: no form type is made up for it, and no second's wait for "100 Continue".
    if (sendsBody && !HasHeader(_request.Headers, "Content-Type"))
        append("Content-Type:");
    if (!HasHeader(_request.Headers, "Expect"))
        append("Expect:");
    // libcurl keeps only a pointer to the list, so the transfer has to own it until the handle is
    // done.
    _headers.reset(headers);
    options.Set(CURLOPT_HTTPHEADER, _headers.get());

    options.Set(CURLOPT_PRIVATE, static_cast<void*>(this));
    options.Set(CURLOPT_WRITEFUNCTION, &HttpTransferCallbacks::Body);
    options.Set(CURLOPT_WRITEDATA, static_cast<void*>(this));
    options.Set(CURLOPT_HEADERFUNCTION, &HttpTransferCallbacks::Header);
    options.Set(CURLOPT_HEADERDATA, static_cast<void*>(this));
    options.Set(CURLOPT_XFERINFOFUNCTION, &HttpTransferCallbacks::Progress);
    options.Set(CURLOPT_XFERINFODATA, static_cast<void*>(this));
    options.Set(CURLOPT_NOPROGRESS, 0L);

    if (options.Result() != CURLE_OK) {
        Log::Error("[Http] the transport refused a setting: {}", curl_easy_strerror(options.Result()));
        _refusal = "The request could not be set up";
        return false;
    }
    return true;
}

bool HttpTransfer::Receive(std::string_view data)
{
    const auto length = static_cast<std::int64_t>(data.size());
    // Tested before anything is stored: with a limit of 100 and 90 bytes in, a chunk of 10 passes
    // and one of 11 is refused whole. A limit of 0 or less means none.
    if (_request.MaxBytes > 0 && _bodyBytes + length > _request.MaxBytes) {
        _tooLarge = true;
        return false;
    }
    if (_file) {
        if (std::fwrite(data.data(), 1, data.size(), _file.get()) != data.size()) {
            Log::Error("[Http] writing {} failed: {}", _partPath.string(), std::strerror(errno));
            _writeFailed = true;
            return false;
        }
    } else {
        try {
            _response.Body.append(data);
        } catch (...) {
            _writeFailed = true;
            return false;
        }
    }
    _bodyBytes += length;
    _received.store(_bodyBytes);
    return true;
}

bool HttpTransfer::ReadHeaderLine(std::string_view line)
{
    // Every reply on the way (an interim "100 Continue", each redirect) starts again with its status line;
    // only the last one's headers and body are the response's.
    if (StartsWithNoCase(line, "HTTP/")) {
        _response.StatusLine = HttpStatusLine::Normalise(line);
        _response.Headers.clear();
        // Back to -1 until this reply names its own length, so that the Content-Length of a
        // redirect does not linger.
        _announced.store(-1);
        return RestartBody();
    }
    // The blank line that ends the headers has no colon and is passed over. Only the first colon
    // splits, so a URL in the value keeps its own.
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return true;
    const auto& header = _response.Headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    if (EqualsNoCase(header.first, "Content-Length"))
        _announced.store(ParseLength(header.second));
    return true;
}

bool HttpTransfer::RestartBody()
{
    if (_bodyBytes == 0)
        return true;
    _bodyBytes = 0;
    _received.store(0);
    _response.Body.clear();
    if (!_file)
        return true;
    // The order matters: rewind first writes out what stdio still buffers, and the resize then
    // cuts that away too. The other way round, old bytes would land in the emptied file.
    std::rewind(_file.get());
    std::error_code error;
    std::filesystem::resize_file(_partPath, 0, error);
    if (!error)
        return true;
    Log::Error("[Http] cannot empty {}: {}", _partPath.string(), error.message());
    _writeFailed = true;
    return false;
}

void HttpTransfer::ReportProgress(std::int64_t total, std::int64_t now)
{
    if (total > 0)
        _progress.store(std::min(1.0F, static_cast<float>(static_cast<double>(now) / static_cast<double>(total))));
}

HttpResponse HttpTransfer::Finish(int result)
{
    long status = 0;
    curl_easy_getinfo(_easy.get(), CURLINFO_RESPONSE_CODE, &status);
    // `ErrorText` reads `_response.Status`, so the status has to be stored before that call.
    _response.Status = static_cast<int>(status);
    _response.BytesReceived = _bodyBytes;
    _response.Error = ErrorText(result);
    _response.TooLarge = _tooLarge || result == CURLE_FILESIZE_EXCEEDED;
    if (!_request.FollowRedirects)
        _response.RedirectUrl = RedirectTarget();
    if (_response.Succeeded() && _file && !CommitPartFile())
        _response.Error = "The download could not be saved";
    if (!_response.Succeeded())
        DiscardPartFile();
    else
        _progress.store(1);
    return std::move(_response);
}

HttpResponse HttpTransfer::Refused()
{
    // `Prepare` may have opened the file before a later step failed.
    DiscardPartFile();
    HttpResponse response;
    response.Error = _refusal;
    return response;
}

std::string HttpTransfer::RedirectTarget() const
{
    const char* target = nullptr;
    if (curl_easy_getinfo(_easy.get(), CURLINFO_REDIRECT_URL, &target) != CURLE_OK || target == nullptr)
        return {};
    return target;
}

std::string HttpTransfer::ErrorText(int result) const
{
    // The flags come first: after a callback has stopped the transfer, `result` is only a general
    // write error.
    if (_tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        return fmt::format("The download is larger than its limit of {} bytes", _request.MaxBytes);
    if (_writeFailed)
        return "The download could not be written";
    if (result != CURLE_OK)
        return curl_easy_strerror(static_cast<CURLcode>(result));
    // For libcurl a 404 is a completed transfer, so error statuses are picked out here. The text
    // is the status line, or "HTTP 404" when there is none.
    if (_response.Status >= 400)
        return _response.StatusLine.empty() ? fmt::format("HTTP {}", _response.Status) : _response.StatusLine;
    return {};
}

bool HttpTransfer::OpenPartFile()
{
    _partPath = _request.ToFile;
    _partPath += ".part";
    _file.reset(std::fopen(_partPath.c_str(), "wb"));
    if (_file)
        return true;
    Log::Error("[Http] cannot create {}: {}", _partPath.string(), std::strerror(errno));
    // Cleared so that `DiscardPartFile` does not delete a file this transfer never opened.
    _partPath.clear();
    _refusal = "The download file could not be created";
    return false;
}

bool HttpTransfer::CommitPartFile()
{
    // Taken out of the pointer because its deleter ignores the result of fclose, where a late
    // write error such as a full disk can show. The stream is gone after fclose even on failure,
    // so it must not be closed twice.
    std::FILE* file = _file.release();
    const bool flushed = std::fflush(file) == 0;
    const bool closed = std::fclose(file) == 0;
    if (!flushed || !closed) {
        Log::Error("[Http] writing {} failed: {}", _partPath.string(), std::strerror(errno));
        return false;
    }
    std::error_code error;
    std::filesystem::rename(_partPath, _request.ToFile, error);
    if (error) {
        Log::Error("[Http] cannot move {} into place: {}", _partPath.string(), error.message());
        return false;
    }
    _partPath.clear();
    return true;
}

void HttpTransfer::DiscardPartFile()
{
    // Closed before it is removed. With an empty path there is nothing to delete, so repeated
    // calls do no harm. A failed removal is ignored, since the destructor comes through here too.
    _file.reset();
    if (_partPath.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove(_partPath, ignored);
    _partPath.clear();
}

} // namespace engine
