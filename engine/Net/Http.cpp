#include "Net/Http.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Core/PostQueue.h"
#include "Net/HttpTransfer.h"

#include <algorithm>
#include <cctype>
#include <curl/curl.h>
#include <mutex>
#include <pthread.h>
#include <stdexcept>
#include <thread>

namespace engine {

namespace {

/// The network thread sleeps this long at most when nothing is due; new requests and shutdown wake it at once.
constexpr int IdlePollMilliseconds = 60'000;

/// libcurl's process-wide state, set up before the first handle and torn down at exit.
struct CurlGlobal {
    CurlGlobal()
    {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            throw std::runtime_error("the HTTP transport could not be initialised");
    }
    ~CurlGlobal() { curl_global_cleanup(); }
    CurlGlobal(const CurlGlobal&) = delete;
    CurlGlobal& operator=(const CurlGlobal&) = delete;

    static void Ensure() { static const CurlGlobal global; }
};

struct MultiFree {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

Task<HttpResponse> AwaitResponse(Completion<HttpResponse> completion)
{
    co_return co_await completion;
}

Task<HttpResponse> ResponseNow(HttpResponse response)
{
    co_return response;
}

} // namespace

/// The network thread of one running context, kept in a slot of it. Requests reach the thread through a queue;
/// their results go back through the context's posted work, so they land on the main thread. The thread starts
/// with the first request and is stopped and joined with the context; what is still in flight then is dropped.
class HttpService {
public:
    HttpService() = default;
    ~HttpService();
    HttpService(const HttpService&) = delete;
    HttpService& operator=(const HttpService&) = delete;

    /// Main thread.
    std::shared_ptr<HttpOperation> Send(HttpRequest request);
    /// Main thread: requests sent whose results have not been delivered yet.
    int InFlight() const { return *_inFlight; }

private:
    struct Entry {
        std::shared_ptr<HttpOperation> Operation;
        std::unique_ptr<HttpTransfer> Transfer;
    };

    void Start();
    void Run();
    void AdoptIncoming();
    void Begin(Entry entry);
    void CollectFinished();
    void Deliver(std::shared_ptr<HttpOperation> operation, HttpResponse response) const;
    void DropActive();

    static void Complete(HttpOperation& operation, HttpResponse response);

    std::weak_ptr<PostQueue> _queue;
    std::unique_ptr<CURLM, MultiFree> _multi;
    /// Counted on the main thread only: up in `Send`, down when the result is delivered.
    std::shared_ptr<int> _inFlight = std::make_shared<int>(0);

    std::mutex _mutex;
    std::vector<Entry> _incoming;
    std::atomic<bool> _stopping = false;

    /// Network thread only.
    std::vector<Entry> _active;
    std::thread _thread;
};

HttpService::~HttpService()
{
    if (!_thread.joinable())
        return;
    _stopping.store(true);
    curl_multi_wakeup(_multi.get());
    _thread.join();
}

std::shared_ptr<HttpOperation> HttpService::Send(HttpRequest request)
{
    auto operation = std::make_shared<HttpOperation>();
    auto route = HttpRoute::FromEnvironment(request.Url);
    auto transfer = std::make_unique<HttpTransfer>(std::move(request), std::move(route), operation->_received,
                                                   operation->_progress, operation->_announced);
    if (!_thread.joinable())
        Start();
    {
        std::lock_guard lock(_mutex);
        _incoming.push_back({operation, std::move(transfer)});
    }
    ++*_inFlight;
    curl_multi_wakeup(_multi.get());
    return operation;
}

void HttpService::Start()
{
    CurlGlobal::Ensure();
    _multi.reset(curl_multi_init());
    if (!_multi)
        throw std::runtime_error("the HTTP transport could not be started");
    _queue = Context::Current().Posted();
    _thread = std::thread([this] {
        pthread_setname_np(pthread_self(), "http");
        Run();
    });
}

void HttpService::Run()
{
    while (!_stopping.load()) {
        try {
            AdoptIncoming();
            int running = 0;
            curl_multi_perform(_multi.get(), &running);
            CollectFinished();
        } catch (...) {
            Log::Exception(std::current_exception(), "  at the HTTP network thread");
        }
        curl_multi_poll(_multi.get(), nullptr, 0, IdlePollMilliseconds, nullptr);
    }
    DropActive();
}

void HttpService::AdoptIncoming()
{
    std::vector<Entry> incoming;
    {
        std::lock_guard lock(_mutex);
        incoming.swap(_incoming);
    }
    for (auto& entry : incoming)
        Begin(std::move(entry));
}

void HttpService::Begin(Entry entry)
{
    if (!entry.Transfer->Prepare()) {
        Deliver(std::move(entry.Operation), entry.Transfer->Refused());
        return;
    }
    if (const CURLMcode added = curl_multi_add_handle(_multi.get(), entry.Transfer->Handle()); added != CURLM_OK) {
        Log::Error("[Http] the transport refused a request: {}", curl_multi_strerror(added));
        Deliver(std::move(entry.Operation), entry.Transfer->Refused());
        return;
    }
    _active.push_back(std::move(entry));
}

void HttpService::CollectFinished()
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(_multi.get(), &queued)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        curl_multi_remove_handle(_multi.get(), easy);

        const auto found = std::find_if(_active.begin(), _active.end(),
                                        [&](const Entry& entry) { return entry.Transfer->Handle() == easy; });
        if (found == _active.end())
            continue;
        Entry finished = std::move(*found);
        _active.erase(found);
        Deliver(std::move(finished.Operation), finished.Transfer->Finish(result));
    }
}

void HttpService::Deliver(std::shared_ptr<HttpOperation> operation, HttpResponse response) const
{
    // Once the context is gone nobody can read the result; it is dropped here, on this thread.
    const auto queue = _queue.lock();
    if (!queue)
        return;
    queue->Post([operation = std::move(operation), response = std::move(response), inFlight = _inFlight]() mutable {
        --*inFlight;
        Complete(*operation, std::move(response));
    });
}

void HttpService::DropActive()
{
    for (const auto& entry : _active)
        curl_multi_remove_handle(_multi.get(), entry.Transfer->Handle());
    _active.clear();
}

void HttpService::Complete(HttpOperation& operation, HttpResponse response)
{
    operation._response = std::move(response);
    operation._done = true;
    // A waiter resumes inside `Set` and may ask for the response again; the list is out of its way by then.
    auto waiters = std::move(operation._waiters);
    operation._waiters.clear();
    for (auto& waiter : waiters)
        waiter.Set(operation._response);
}

std::string HttpResponse::Header(std::string_view name) const
{
    const auto sameName = [&](const auto& header) {
        return std::equal(header.first.begin(), header.first.end(), name.begin(), name.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    const auto found = std::find_if(Headers.begin(), Headers.end(), sameName);
    return found == Headers.end() ? std::string() : found->second;
}

Task<HttpResponse> HttpOperation::Wait()
{
    if (_done)
        return ResponseNow(_response);
    Completion<HttpResponse> completion;
    _waiters.push_back(completion);
    return AwaitResponse(std::move(completion));
}

std::shared_ptr<HttpOperation> Http::Send(HttpRequest request)
{
    return Context::Current().Slot<HttpService>().Send(std::move(request));
}

int Http::InFlight()
{
    return Context::Current().Slot<HttpService>().InFlight();
}

Task<HttpResponse> Http::Fetch(HttpRequest request)
{
    return Send(std::move(request))->Wait();
}

} // namespace engine
