/*
 * Runs a Python script as a child process and learns its address from the first line it prints.
 * The constructor pipes the child's standard output back, spawns it and blocks until that line
 * arrives, so a constructed object already has its Url. The read end stays open for the object's
 * lifetime, and the destructor stops the child before closing it.
 */
#include "support/StandInProcess.h"

#include <csignal>
#include <fcntl.h>
#include <regex>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testing_support {

StandInProcess::StandInProcess(const std::filesystem::path& errorLog,
                               const std::optional<std::filesystem::path>& worlds, const std::string& videoCodec)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for the stand-in");
    const std::string script = (std::filesystem::path(QUAMEL_STANDIN_SCRIPT)).lexically_normal().string();
    const std::string log = errorLog.string();
    // Without a folder of its own, the host serves the worlds that the build wrote.
    const std::filesystem::path generated(QUAMEL_STANDIN_WORLDS);
    const std::string folder = worlds ? worlds->string() : generated.string();
    // The array holds bare pointers into script, folder and videoCodec, which must stay alive and
    // unchanged until the spawn.
    std::vector<const char*> argv = {"/usr/bin/python3", script.c_str(), "--host", "127.0.0.1", "--port", "0"};
    if (worlds || std::filesystem::is_directory(generated)) {
        argv.push_back("--worlds");
        argv.push_back(folder.c_str());
    }
    if (!videoCodec.empty()) {
        argv.push_back("--video-codec");
        argv.push_back(videoCodec.c_str());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on standard output does not inherit O_CLOEXEC, so it survives the exec while both
    // original pipe ends close in the child.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int spawned = posix_spawn(&_pid, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // With the parent's write end closed, a child that exits early gives end of file here instead
    // of a read that never returns.
    _output = ::fdopen(out[0], "r");
    if (spawned != 0 || !_output)
        throw std::runtime_error("the stand-in did not start");
    char line[256] = {};
    std::smatch match;
    const std::string first = std::fgets(line, sizeof line, _output) ? line : "";
    // The match points into first, which therefore has to be a named string. Group 1 is the origin
    // alone, without the words before it.
    if (!std::regex_search(first, match, std::regex(R"(standin listening on (http://127\.0\.0\.1:\d+))")))
        throw std::runtime_error("the stand-in said: " + first);
    Url = match[1];
}

StandInProcess::~StandInProcess()
{
    // Waiting after the signal reaps the child, so no zombie stays behind.
    if (_pid > 0) {
        ::kill(_pid, SIGTERM);
        ::waitpid(_pid, nullptr, 0);
    }
    if (_output)
        std::fclose(_output);
}

} // namespace testing_support
