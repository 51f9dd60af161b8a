#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

namespace testing_support {

/// The project's stand-in for the backend, the signaling service and the host PC, started on a free loopback port
/// and ended by its pid. Its standard error goes to `errorLog`; `worlds` is the host PC's folder of world archives
/// (by default the one the build wrote),
/// and `videoCodec` ("vp8" or "h264", its own choice when empty) the codec of its desktop.
class StandInProcess {
public:
    explicit StandInProcess(const std::filesystem::path& errorLog,
                            const std::optional<std::filesystem::path>& worlds = std::nullopt,
                            const std::string& videoCodec = {});
    ~StandInProcess();
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    /// Its origin, "http://127.0.0.1:PORT".
    std::string Url;

private:
    pid_t _pid = -1;
    FILE* _output = nullptr;
};

} // namespace testing_support
