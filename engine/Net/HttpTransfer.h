#pragma once

#include "Net/Http.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct curl_slist;

namespace engine {

/// How a request reaches its server, as the running context's environment says: the trust store and the proxy.
/// Read on the main thread, where the environment lives; used on the network thread.
struct HttpRoute {
    /// SSL_CERT_FILE; "" for the system's store.
    std::string CaFile;
    /// "" for a direct connection.
    std::string Proxy;
    std::string NoProxy;

    static HttpRoute FromEnvironment(std::string_view url);
};

/// One request on the network thread: its transport handle, its callbacks, the reply as it arrives, and the
/// ".part" file of a download. Everything it holds is freed with it, and an unfinished ".part" file is removed.
class HttpTransfer {
public:
    HttpTransfer(HttpRequest request, HttpRoute route, std::atomic<std::int64_t>& received,
                 std::atomic<float>& progress, std::atomic<std::int64_t>& announced);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    /// Sets the handle up and opens the download file. False when the request cannot go out; `Refused` then
    /// tells why.
    bool Prepare();
    /// The transport's easy handle, for the multi handle that drives it.
    void* Handle() const { return _easy.get(); }

    /// The response once the transport is done with the handle, given its result code. A download is moved
    /// over its target only here, and only when everything succeeded.
    HttpResponse Finish(int result);
    /// The response of a request that never went out.
    HttpResponse Refused();

private:
    struct EasyFree {
        void operator()(void* easy) const;
    };
    struct ListFree {
        void operator()(curl_slist* list) const;
    };
    struct FileClose {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };

    friend struct HttpTransferCallbacks;

    bool Receive(std::string_view data);
    bool ReadHeaderLine(std::string_view line);
    bool RestartBody();
    void ReportProgress(std::int64_t total, std::int64_t now);

    bool OpenPartFile();
    bool CommitPartFile();
    void DiscardPartFile();
    std::string ErrorText(int result) const;
    std::string RedirectTarget() const;

    HttpRequest _request;
    HttpRoute _route;
    std::atomic<std::int64_t>& _received;
    std::atomic<float>& _progress;
    std::atomic<std::int64_t>& _announced;

    std::unique_ptr<void, EasyFree> _easy;
    std::unique_ptr<curl_slist, ListFree> _headers;
    std::unique_ptr<std::FILE, FileClose> _file;
    std::filesystem::path _partPath;

    HttpResponse _response;
    std::int64_t _bodyBytes = 0;
    bool _tooLarge = false;
    bool _writeFailed = false;
    std::string _refusal;
};

} // namespace engine
