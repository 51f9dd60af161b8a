#include "SelfAudit/LogForwarder.h"

#include "Bootstrap/AppEntry.h"
#include "Core/Context.h"
#include "Core/Text.h"
#include "Net/Http.h"
#include "Networking/QuamelApiClient.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "SelfAudit/UtcStamp.h"

#include <array>
#include <utility>

namespace quamel {

namespace {

struct ForwarderSlot {
    engine::Ref<LogForwarder> Instance;
};

// Traces that some components write every frame; forwarding them would drown everything else.
constexpr std::array<std::string_view, 2> NoisyTags = {"PoseState", "DesktopScreenSurface"};
constexpr std::array<std::string_view, 3> LoopSuffixes = {":LateUpdate()", ":Update()", ":MoveNext()"};

constexpr std::string_view StackMark = "  \u23CE ";
constexpr std::string_view StackLineMark = " \u23CE ";

} // namespace

LogForwarder::LogForwarder()
    : ApiBase(AppEntry::BuiltInDefaultApiBase())
{
}

LogForwarder::~LogForwarder()
{
    RemoveHook();
}

void LogForwarder::Boot(const std::string& apiBase, const std::string& anonId)
{
    if (Instance() || anonId.empty())
        return;
    engine::Object& object = engine::World::Current().Create(ObjectName);
    object.KeepAcrossScenes();
    auto& forwarder = object.AddComponent<LogForwarder>();
    engine::Context::Current().Slot<ForwarderSlot>().Instance = &forwarder;
    if (!apiBase.empty())
        forwarder.ApiBase = apiBase;
    forwarder.AnonId = anonId;
}

LogForwarder* LogForwarder::Instance()
{
    return engine::Context::Current().Slot<ForwarderSlot>().Instance.Get();
}

bool LogForwarder::ShouldForward(std::string_view message, engine::LogLevel level)
{
    if (level != engine::LogLevel::Log)
        return true;
    if (message.empty() || !engine::Contains(message, "["))
        return false;
    for (const auto tag : NoisyTags)
        if (engine::Contains(message, tag))
            return false;
    for (const auto suffix : LoopSuffixes)
        if (engine::EndsWith(message, suffix))
            return false;
    return true;
}

char LogForwarder::LevelLetter(engine::LogLevel level)
{
    switch (level) {
    case engine::LogLevel::Error:
        return 'E';
    case engine::LogLevel::Assert:
        return 'A';
    case engine::LogLevel::Warning:
        return 'W';
    case engine::LogLevel::Exception:
        return 'X';
    case engine::LogLevel::Log:
        return 'I';
    }
    return 'I';
}

std::string LogForwarder::FormatLine(const engine::LogEntry& entry, std::chrono::system_clock::time_point at)
{
    std::string line = UtcStamp::TimeOfDay(at);
    line += ' ';
    line += LevelLetter(entry.Level);
    line += ' ';
    line += entry.Message;
    const bool carriesStack = entry.Level == engine::LogLevel::Error || entry.Level == engine::LogLevel::Exception;
    if (carriesStack && !entry.Stack.empty()) {
        line += StackMark;
        line += engine::ReplaceAll(entry.Stack, "\n", StackLineMark);
    }
    return line;
}

std::string LogForwarder::TakeBatch()
{
    std::string body;
    for (std::size_t taken = 0; taken < MaxBatch; ++taken) {
        auto line = _queue.TryTake();
        if (!line)
            break;
        _count.fetch_sub(1);
        body += *line;
        body += '\n';
    }
    return body;
}

void LogForwarder::OnEnabled()
{
    if (_hook == 0)
        _hook = engine::Log::AddThreaded([this](const engine::LogEntry& entry) { OnAnyThreadEntry(entry); });
}

void LogForwarder::OnStart()
{
    StartRoutine(SendLoop());
}

void LogForwarder::OnDisabled()
{
    RemoveHook();
}

void LogForwarder::OnDestroyed()
{
    RemoveHook();
}

void LogForwarder::RemoveHook()
{
    if (_hook == 0)
        return;
    engine::Log::RemoveThreaded(std::exchange(_hook, 0));
}

// Runs on whichever thread logs: it formats and queues, and never waits for anything.
void LogForwarder::OnAnyThreadEntry(const engine::LogEntry& entry)
{
    if (!ShouldForward(entry.Message, entry.Level))
        return;
    std::string line = FormatLine(entry, UtcStamp::Now());
    if (!_queue.TryPush(line))
        return; // only when racing threads outrun the dropping below; the newest line is the one lost
    int count = _count.fetch_add(1) + 1;
    while (count > MaxQueue) {
        if (!_queue.TryTake())
            break;
        count = _count.fetch_sub(1) - 1;
    }
}

engine::Task<> LogForwarder::SendLoop()
{
    for (;;) {
        co_await engine::Wait::RealSeconds(FlushInterval);
        // Nothing to send costs nothing, not even the frame of the flush.
        if (_count.load() > 0)
            co_await Flush();
    }
}

engine::Task<> LogForwarder::Flush()
{
    if (AnonId.empty())
        co_return;
    std::string body = TakeBatch();
    if (body.empty())
        co_return;
    engine::HttpRequest request;
    request.Method = "POST";
    request.Url = ApiBase + "/api/debug/logs";
    request.Headers = {{QuamelApiClient::AnonIdHeader, AnonId}, {"Content-Type", "text/plain"}};
    request.Body = std::move(body);
    request.TimeoutSeconds = TimeoutSeconds;
    co_await engine::Http::Fetch(std::move(request));
}

} // namespace quamel
