#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace testing_support {

/// The far side of a test connection, on loopback only: a second WebRTC stack in a Python process
/// (`rtc_answerer.py`), or headless Chromium on a local page (`chromium_answerer.py`). Both take the same
/// commands as JSON lines; what they report is kept, in order, for the test to look at.
class RtcAnswerer {
public:
    enum class Kind { Aiortc, Chromium };

    /// Starts the process and waits until it is ready, or has said why it cannot be. Throws when it fails to
    /// start.
    explicit RtcAnswerer(Kind kind = Kind::Aiortc);
    ~RtcAnswerer();
    RtcAnswerer(const RtcAnswerer&) = delete;
    RtcAnswerer& operator=(const RtcAnswerer&) = delete;

    void Send(const nlohmann::json& command);

    /// Every event of this kind reported so far.
    std::vector<nlohmann::json> Events(const std::string& op) const;
    int Count(const std::string& op) const;
    /// Events of any kind, from the `from`th on, so that a test can hand them on in order.
    std::vector<nlohmann::json> Since(std::size_t from) const;
    /// Why this answerer cannot run here (its browser is not installed), or nothing when it is ready.
    std::optional<std::string> Unavailable() const;
    /// Stops the process where it is, as a peer that vanishes without a word, or lets it go on. The Python stack
    /// only: a browser goes on answering its connection.
    void Freeze(bool frozen);
    /// Forgets what was reported, as before a new connection.
    void Clear();

private:
    void Read();
    void Stop();

    pid_t _pid = -1;
    int _toChild = -1;
    int _fromChild = -1;
    std::thread _reader;
    mutable std::mutex _lock;
    std::vector<nlohmann::json> _events;
};

} // namespace testing_support
