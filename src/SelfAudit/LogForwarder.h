#pragma once

#include "Core/Log.h"
#include "Core/Task.h"
#include "Scene/Component.h"
#include "SelfAudit/LineQueue.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace quamel {

/// Ships the log to the backend while the application runs, so that a developer can follow a headset remotely.
/// Every entry that passes the filter is formatted on the thread that logged it and queued; every 3 s of real
/// time up to 250 queued lines go to POST "/api/debug/logs" as plain text with the anonymous id. The queue keeps
/// the newest 5000 lines. A batch that fails is lost; there is no retry. The forwarder never logs anything itself,
/// so its failures cannot feed its own queue.
///
/// One per process, made by `Boot` on a persistent object of its own.
class LogForwarder : public engine::Component {
public:
    static constexpr std::size_t MaxBatch = 250;
    static constexpr int MaxQueue = 5000;
    static constexpr double FlushInterval = 3.0;
    static constexpr double TimeoutSeconds = 8;
    static constexpr const char* ObjectName = "QUAMELLogForwarder";

    /// Used as is; `Boot` sets it.
    std::string ApiBase;
    /// Without it nothing is posted.
    std::string AnonId;

    LogForwarder();
    ~LogForwarder() override;

    /// Makes the forwarder unless one exists or `anonId` is empty; an empty `apiBase` keeps the built-in default.
    static void Boot(const std::string& apiBase, const std::string& anonId);
    /// The forwarder of this process, none before `Boot`.
    static LogForwarder* Instance();

    /// Every level but Log passes. A Log entry passes only when it carries a "[tag]", and is not one of the
    /// per-frame traces of the pose and screen components or of an update loop.
    static bool ShouldForward(std::string_view message, engine::LogLevel level);
    /// "HH:mm:ss.fff L message" in UTC; an error's or exception's stack follows on the same line after "  ⏎ ".
    static std::string FormatLine(const engine::LogEntry& entry, std::chrono::system_clock::time_point at);
    static char LevelLetter(engine::LogLevel level);

    /// Lines believed to be queued; exact when no thread is logging.
    int QueuedCount() const { return _count.load(); }
    /// The body of the next post: up to `MaxBatch` lines, oldest first, each ended by a line feed; "" when none.
    std::string TakeBatch();

protected:
    void OnEnabled() override;
    void OnStart() override;
    void OnDisabled() override;
    void OnDestroyed() override;

private:
    void OnAnyThreadEntry(const engine::LogEntry& entry);
    void RemoveHook();
    engine::Task<> SendLoop();
    engine::Task<> Flush();

    // Room for the lines kept plus those that racing threads push before the oldest are dropped.
    static constexpr std::size_t QueueCells = 8192;

    LineQueue _queue{QueueCells};
    std::atomic<int> _count = 0;
    int _hook = 0;
};

} // namespace quamel
