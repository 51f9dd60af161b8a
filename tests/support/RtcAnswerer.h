#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace testing_support {

/// The far side of a test connection: a second WebRTC stack in a Python process (`rtc_answerer.py`), on
/// loopback only. Commands go to it as JSON lines; what it reports is kept, in order, for the test to look at.
class RtcAnswerer {
public:
    /// Starts the process and waits until it is ready.
    RtcAnswerer();
    ~RtcAnswerer();
    RtcAnswerer(const RtcAnswerer&) = delete;
    RtcAnswerer& operator=(const RtcAnswerer&) = delete;

    void Send(const nlohmann::json& command);

    /// Every event of this kind reported so far.
    std::vector<nlohmann::json> Events(const std::string& op) const;
    int Count(const std::string& op) const;
    /// Events of any kind, from the `from`th on, so that a test can hand them on in order.
    std::vector<nlohmann::json> Since(std::size_t from) const;
    /// Stops the process where it is, as a peer that vanishes without a word, or lets it go on.
    void Freeze(bool frozen);
    /// Forgets what was reported, as before a new connection.
    void Clear();

private:
    void Read();

    pid_t _pid = -1;
    int _toChild = -1;
    int _fromChild = -1;
    std::thread _reader;
    mutable std::mutex _lock;
    std::vector<nlohmann::json> _events;
};

} // namespace testing_support
