/*
 * Runs a Python script as a child process and talks to it over two pipes, one JSON value per line.
 * Send writes commands from the test's thread, while a reader thread parses the replies into
 * _events, which the queries copy out under the lock. The constructor returns once the child
 * reports ready or unavailable, and Stop ends the child before it joins the reader.
 */
#include "support/RtcAnswerer.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testing_support {
namespace {

using Clock = std::chrono::steady_clock;

void WriteAll(int fd, const std::string& text)
{
    // A pipe may take only part of the text in one write, so this goes on from where the last one
    // ended.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            throw std::runtime_error("the answerer went away");
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

RtcAnswerer::RtcAnswerer(Kind kind)
{
    int in[2];
    int out[2];
    // Close-on-exec keeps the original descriptors out of the child. The copies made by adddup2 do
    // not carry the flag and stay open as its input and output.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipes for the answerer");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string script =
        std::string(QUAMEL_TEST_SUPPORT_DIR) + (kind == Kind::Chromium ? "/chromium_answerer.py" : "/rtc_answerer.py");
    char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()), nullptr};
    const int spawned = posix_spawn(&_pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    // The parent has closed its copies of the child's ends; if it kept out[1] open, Read would
    // never see the end of the output.
    _toChild = in[1];
    _fromChild = out[0];
    if (spawned != 0)
        throw std::runtime_error("the answerer does not start");
    _reader = std::thread([this] { Read(); });

    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (Count("ready") == 0 && Count("unavailable") == 0) {
        // Gives up at the deadline, or at once when the child has already exited.
        if (Clock::now() > deadline || ::waitpid(_pid, nullptr, WNOHANG) == _pid) {
            const auto errors = Events("error");
            // The destructor does not run when a constructor throws, so the reader must be joined
            // here; destroying a running std::thread ends the program.
            Stop();
            throw std::runtime_error("the answerer did not get ready"
                                     + (errors.empty() ? std::string() : ": " + errors.back().dump()));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

RtcAnswerer::~RtcAnswerer()
{
    Stop();
}

void RtcAnswerer::Stop()
{
    ::close(_toChild);
    // It ends once its input closes; one that hangs is stopped.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    int status = 0;
    // If the constructor's wait has already collected the child, waitpid gives -1 and the loop
    // ends at once.
    while (::waitpid(_pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Read returns when the child's output closes, so the join follows the child's end, and the
    // descriptor is closed only once the reader is done with it.
    _reader.join();
    ::close(_fromChild);
}

void RtcAnswerer::Send(const nlohmann::json& command)
{
    WriteAll(_toChild, command.dump() + "\n");
}

void RtcAnswerer::Read()
{
    std::string pending;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(_fromChild, buffer, sizeof buffer);
        if (n <= 0)
            return;
        pending.append(buffer, static_cast<std::size_t>(n));
        // One read may bring several lines or part of one; an unfinished line waits in pending for
        // the next read.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            // Parsing without exceptions lets stray output that is not JSON be skipped; an
            // exception leaving this thread would end the program.
            auto event = nlohmann::json::parse(line, nullptr, false);
            if (event.is_discarded())
                continue;
            std::lock_guard lock(_lock);
            _events.push_back(std::move(event));
        }
    }
}

std::vector<nlohmann::json> RtcAnswerer::Events(const std::string& op) const
{
    std::lock_guard lock(_lock);
    std::vector<nlohmann::json> found;
    for (const auto& event : _events)
        if (event.value("op", "") == op)
            found.push_back(event);
    return found;
}

int RtcAnswerer::Count(const std::string& op) const
{
    // Takes no lock of its own: Events locks the mutex, which cannot be locked twice by one
    // thread.
    return static_cast<int>(Events(op).size());
}

std::vector<nlohmann::json> RtcAnswerer::Since(std::size_t from) const
{
    std::lock_guard lock(_lock);
    // Covers a position at or past the end, such as one kept from before a Clear.
    if (from >= _events.size())
        return {};
    return {_events.begin() + static_cast<std::ptrdiff_t>(from), _events.end()};
}

std::optional<std::string> RtcAnswerer::Unavailable() const
{
    const auto reasons = Events("unavailable");
    if (reasons.empty())
        return std::nullopt;
    return reasons.front().value("why", "unavailable");
}

void RtcAnswerer::Freeze(bool frozen)
{
    ::kill(_pid, frozen ? SIGSTOP : SIGCONT);
}

void RtcAnswerer::Clear()
{
    std::lock_guard lock(_lock);
    // Positions passed to Since count from 0 again after this.
    _events.clear();
}

} // namespace testing_support
