// What joining a room costs on loopback, against the stand-in's host PC: how long a join takes from the ticket in
// hand to the open "transforms" channel (signaling, offer and answer, ICE, DTLS, SCTP), and how fast a world comes
// over the channel compared with the same bytes sent bare. The main loop runs at the program's own frame rate, so
// that posted work waits for its frame as it does for a user.
//
//   room_join_bench [--joins N] [--world-mb M] [--rounds R] [--preload-lead SECONDS] [--steps]
//
// The engine's log goes to a file (its path is printed), the tables to standard output. With --steps the slowest
// join's log lines are printed with their times, to see where a join spends its time.

#include "Auth/IdentityProvider.h"
#include "Core/Context.h"
#include "Core/Json.h"
#include "Core/Log.h"
#include "Core/Task.h"
#include "InRoom/Session/RoomSession.h"
#include "InRoom/Session/WorldFetchSync.h"
#include "Networking/JoinHandoff.h"
#include "Networking/PreWarmedJoin.h"
#include "Networking/QuamelApiClient.h"
#include "Rtc/PeerConnection.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "support/StandInProcess.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using quamel::QuamelApiClient;

constexpr double FrameRate = 72.0;
constexpr const char* RoomCode = "123456";
constexpr const char* RoomScene = "Room";
constexpr const char* WorldId = "bench-world";
constexpr std::uint8_t DroppedKind = 1; // the flood's messages, which the client drops unread
constexpr double JoinTimeoutSeconds = 20;
constexpr double TransferTimeoutSeconds = 300;

double Seconds(Clock::duration span)
{
    return std::chrono::duration<double>(span).count();
}

double Milliseconds(Clock::duration span)
{
    return Seconds(span) * 1000;
}

struct Options {
    int Joins = 10;
    int WorldMegabytes = 50;
    int Rounds = 3;
    bool Steps = false;
    /// How long the frames run between starting the media stack and the first join.
    double PreloadLead = 0;
};

Options Parse(int argc, char** argv)
{
    // A flag that is unknown or lacks its value is passed over. Text that is not a number reads as
    // 0, which the lower bound lifts: \"--joins x\" runs one join.
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const bool hasValue = i + 1 < argc;
        if (flag == "--joins" && hasValue)
            options.Joins = std::max(1, std::atoi(argv[++i]));
        else if (flag == "--world-mb" && hasValue)
            options.WorldMegabytes = std::max(1, std::atoi(argv[++i]));
        else if (flag == "--rounds" && hasValue)
            options.Rounds = std::max(1, std::atoi(argv[++i]));
        else if (flag == "--preload-lead" && hasValue)
            options.PreloadLead = std::max(0.0, std::atof(argv[++i]));
        else if (flag == "--steps")
            options.Steps = true;
    }
    return options;
}

/// Where the tables go while the engine's log takes standard output over to a file.
class Report {
public:
    // The duplicate is made in the initializer, before the body points descriptor 1 at the log
    // file. It keeps leading to the original output, while whatever writes to standard output from
    // then on lands in the log.
    explicit Report(const std::filesystem::path& logFile)
        : _out(::fdopen(::dup(STDOUT_FILENO), "w"))
    {
        const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(log, STDOUT_FILENO);
        ::close(log);
    }
    // Closes the duplicate only; standard output stays on the log file for the rest of the run.
    ~Report() { std::fclose(_out); }
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    template <class... A>
    void Line(fmt::format_string<A...> format, A&&... args)
    {
        fmt::print(_out, format, std::forward<A>(args)...);
        std::fputc('\n', _out);
        // Flushed line by line so that results show up while a long run is still going.
        std::fflush(_out);
    }

private:
    FILE* _out;
};

/// Every log line with the moment it was written, on whichever thread wrote it.
class LogTimes {
public:
    // The callback holds a pointer to this object, hence the deleted copies and the removal in the
    // destructor. _id is declared last, so the lock and the list already exist when registration
    // lets the first line in from another thread.
    LogTimes()
        : _id(engine::Log::AddThreaded([this](const engine::LogEntry& entry) {
            std::lock_guard lock(_lock);
            _lines.emplace_back(Clock::now(), std::string(entry.Message));
        }))
    {
    }
    ~LogTimes() { engine::Log::RemoveThreaded(_id); }
    LogTimes(const LogTimes&) = delete;
    LogTimes& operator=(const LogTimes&) = delete;

    // Hands over the lines gathered so far and leaves an empty list, all under the lock. Calling
    // it and ignoring the result drops what came before.
    std::vector<std::pair<Clock::time_point, std::string>> Take()
    {
        std::lock_guard lock(_lock);
        return std::exchange(_lines, {});
    }

private:
    std::mutex _lock;
    std::vector<std::pair<Clock::time_point, std::string>> _lines;
    int _id;
};

/// One engine with the program's frame pacing.
class Stage {
public:
    explicit Stage(const std::filesystem::path& dataDir)
    {
        engine::ContextConfig config;
        config.DataDirectory = dataDir;
        config.StreamingAssets = dataDir / "StreamingAssets";
        config.InheritProcessEnvironment = false;
        // The process environment is not inherited, so the variables the engine is to see are
        // listed here; SDL's dummy driver spares the bench a sound device.
        config.Environment = {{"SDL_AUDIODRIVER", "dummy"}, {quamel::RoomSession::ToneVariable, "1"}};
        config.IceAddress = "127.0.0.1";
        Engine = std::make_unique<engine::Engine>(std::move(config));
        // An empty scene for Leave to load: switching to it removes the room's objects without
        // putting others in their place.
        Engine->World().RegisterScene(quamel::RoomSession::HomeScene, [](engine::World&) {});
        Engine->World().RegisterScene(
            RoomScene, [](engine::World& world) { world.Create("RoomSession").AddComponent<quamel::RoomSession>(); });
        // Pacing starts here, after the engine's construction, so that the setup time does not
        // count as a late frame.
        _next = Clock::now();
    }

    /// Runs frames at the program's rate until the condition holds; false when the time runs out first.
    bool RunUntil(const std::function<bool()>& condition, double seconds)
    {
        // The condition is tested before each frame, so one that already holds costs no frame. The
        // deadline is looked at between frames and can be overrun by the length of one.
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (!condition()) {
            if (Clock::now() > deadline)
                return false;
            Frame();
        }
        return true;
    }

    void Frame()
    {
        const auto start = Clock::now();
        Engine->Frame();
        // Taken before the sleep, so this is the work of the frame and not its 13.9 ms slot.
        LongestFrame = std::max(LongestFrame, Clock::now() - start);
        _next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / FrameRate));
        const auto now = Clock::now();
        // After a late frame the schedule starts again from now instead of rushing through the
        // missed ones.
        if (_next < now)
            _next = now;
        std::this_thread::sleep_until(_next);
    }

    template <class T>
    std::optional<T> Await(engine::Task<std::optional<T>> task)
    {
        std::optional<T> result;
        bool done = false;
        // The coroutine gets what it needs as parameters, which are kept in its frame. Captures
        // would live in the lambda object, a temporary that is gone once this statement ends,
        // while the coroutine may still be suspended.
        engine::Spawn(
            [](engine::Task<std::optional<T>> inner, std::optional<T>* out, bool* finished) -> engine::Task<> {
                // An exception is logged and the finished flag is still set after it, so a failed
                // request ends the wait at once with an empty result.
                try {
                    *out = co_await inner;
                } catch (const std::exception& error) {
                    engine::Log::Error("[bench] request failed: {}", error.what());
                }
                *finished = true;
            }(std::move(task), &result, &done));
        RunUntil([&] { return done; }, JoinTimeoutSeconds);
        return result;
    }

    // Looked up on each call because every join creates a new session; a pointer kept across Leave
    // would refer to a destroyed one. Null when no session is in the world.
    quamel::RoomSession* Session() const { return Engine->World().FindFirst<quamel::RoomSession>(); }

    std::unique_ptr<engine::Engine> Engine;
    /// The longest the main thread spent in one frame, since the benchmark last cleared it.
    Clock::duration LongestFrame{};

private:
    Clock::time_point _next;
};

// A default one stands for a failed join: not opened, zero time. Start and the stamps in Lines
// come from the same clock, which lets PrintSteps subtract them.
struct Join {
    bool Opened = false;
    Clock::duration Took{};
    std::vector<std::pair<Clock::time_point, std::string>> Lines;
    Clock::time_point Start;
};

/// One join: the ticket is fetched and handed over as Home hands a fetched one over, then the room scene loads and
/// the clock runs from its first frame until "transforms" is open. The session stays until `Leave`.
Join JoinOnce(Stage& stage, const std::string& base, LogTimes& logs)
{
    QuamelApiClient::JoinRoomRequest request{.room_code = RoomCode,
                                             .device_kind = "quest",
                                             .device_serial = "bench",
                                             .anon_user_id = quamel::IdentityProvider::UserID(),
                                             .display_name = quamel::IdentityProvider::DisplayName()};
    // The request for the ticket is complete before the clock starts, so its round trip is not
    // part of the measured join.
    auto ticket =
        stage.Await(QuamelApiClient(base).PostJsonAsync<QuamelApiClient::JoinRoomResponse>("/api/rooms/join", request));
    Join join;
    if (!ticket)
        return join;
    // The ticket and the handoff are stored before the room scene loads, so they are in place when
    // the new session starts.
    quamel::PreWarmedJoin::Store(*ticket, RoomCode, std::chrono::system_clock::now());
    quamel::JoinHandoff::Write(RoomCode, base, "");
    bool open = false;
    stage.Engine->World().LoadScene(RoomScene);
    stage.Frame();
    // Sought after a frame has run, so that the scene change has had its turn.
    quamel::RoomSession* session = stage.Session();
    if (!session)
        return join;
    session->OnReliableOpen.Subscribe(session, [&open] { open = true; });
    (void)logs.Take();
    // The lines logged up to now were just dropped, so Lines covers the same span as Took.
    join.Start = Clock::now();
    // The flag is tested once a frame, so the measured time is rounded up to the next frame, by up
    // to about 14 ms at 72 Hz.
    join.Opened = stage.RunUntil([&] { return open; }, JoinTimeoutSeconds);
    join.Took = Clock::now() - join.Start;
    join.Lines = logs.Take();
    return join;
}

void Leave(Stage& stage)
{
    stage.Engine->World().LoadScene(quamel::RoomSession::HomeScene);
    // Ten frames, about 139 ms, let work posted during the session's teardown run before the next
    // join begins.
    for (int i = 0; i < 10; ++i)
        stage.Frame();
}

struct Transfer {
    bool Done = false;
    // Counts whole messages, including the kind byte and any other framing, so for a world it
    // exceeds the size of the file.
    std::uint64_t Bytes = 0;
    std::size_t LargestMessage = 0;
    // Runs from the first message until the wait ends, not just to the last message. For a world
    // that takes in what follows the last chunk, such as hashing and writing; Arriving leaves that
    // part out.
    Clock::duration FirstToLast{};
    /// From the first message to the last.
    Clock::duration Arriving{};
    /// The main thread's longest frame meanwhile: for a world, the one that puts it together, writes and hashes it.
    Clock::duration LongestFrame{};
};

/// Counts what arrives on the session's channels from the first message on, until `finished` says it is all there.
Transfer Measure(Stage& stage, const std::function<void()>& start, const std::function<bool(const Transfer&)>& finished)
{
    quamel::RoomSession* session = stage.Session();
    Transfer transfer;
    std::optional<Clock::time_point> first;
    Clock::time_point last;
    // Subscribed before the transfer is started, so that the first message is counted too. Other
    // kinds of message on the channels are passed over, since they would inflate the byte count
    // and shift the first and last times.
    const auto subscription =
        session->OnDataReceived.Subscribe(session, [&](engine::ByteView message, const std::string&) {
            if (message.empty() || (message[0] != DroppedKind && message[0] != quamel::WorldFetchSync::KindWorldChunk))
                return;
            last = Clock::now();
            if (!first)
                first = last;
            transfer.Bytes += message.size();
            transfer.LargestMessage = std::max(transfer.LargestMessage, message.size());
        });
    // Cleared right before the start, so that slow frames from joining or an earlier round do not
    // show up in this transfer.
    stage.LongestFrame = {};
    start();
    transfer.Done = stage.RunUntil([&] { return finished(transfer); }, TransferTimeoutSeconds);
    // Without any message there is no first moment to measure from, and both spans stay zero.
    transfer.FirstToLast = first ? Clock::now() - *first : Clock::duration{};
    transfer.Arriving = first ? last - *first : Clock::duration{};
    transfer.LongestFrame = stage.LongestFrame;
    // The handler refers to locals of this function, so it has to go before they do; the session
    // itself lives on into the next round.
    session->OnDataReceived.Unsubscribe(subscription);
    return transfer;
}

Transfer FetchWorld(Stage& stage)
{
    auto* fetch = stage.Session()->Object().GetComponent<quamel::WorldFetchSync>();
    bool received = false;
    const auto subscription = fetch->OnWorldReceived.Subscribe(
        fetch, [&](const std::string&, const std::string&, const std::string&) { received = true; });
    // The end is told by the received event and not by the byte count, since the world still has
    // to be put together after its last chunk.
    Transfer transfer =
        Measure(stage, [&] { fetch->RequestWorld(WorldId); }, [&](const Transfer&) { return received; });
    // The handler writes to a local of this function and must not stay subscribed past its return.
    fetch->OnWorldReceived.Unsubscribe(subscription);
    return transfer;
}

struct FloodRequest {
    std::uint64_t bytes = 0;
    std::uint64_t size = 0;
    ENGINE_RECORD(FloodRequest, bytes, size)
};
struct FloodReply {
    int sessions = 0;
    ENGINE_RECORD(FloodReply, sessions)
};

Transfer FloodBare(Stage& stage, const std::string& base, std::uint64_t bytes, std::uint64_t size)
{
    return Measure(
        stage,
        [&] {
            // The address and the body are passed by value and live in the coroutine's frame, so
            // it does not depend on this lambda. Its reply is not waited for: the transfer is over
            // when enough bytes have been counted.
            engine::Spawn([](std::string origin, FloodRequest body) -> engine::Task<> {
                (void)co_await QuamelApiClient(origin).PostJsonAsync<FloodReply>("/_standin/host/flood", body);
            }(base, FloodRequest{bytes, size}));
        },
        [&](const Transfer& transfer) { return transfer.Bytes >= bytes; });
}

std::filesystem::path MakeWorld(const std::filesystem::path& folder, std::uint64_t bytes)
{
    std::filesystem::create_directories(folder);
    // The size is a whole number of MiB and so divides evenly by 8: 50 MiB, or 52,428,800 bytes,
    // makes 6,553,600 words.
    std::vector<std::uint64_t> words(bytes / sizeof(std::uint64_t));
    // A fixed seed writes the same file on each run, and random content gives compression nothing
    // to gain.
    std::mt19937_64 random(11);
    // std::ref passes the generator itself; passed by value, its large state would be copied.
    std::ranges::generate(words, std::ref(random));
    std::ofstream(folder / (std::string(WorldId) + ".quamelworld"), std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(bytes));
    return folder;
}

// Takes a copy to sort. An even count averages the middle pair: 10, 20, 30, 40 gives 25. The list
// must not be empty, which callers ensure by a check or by having at least one completed round.
double Median(std::vector<double> values)
{
    std::ranges::sort(values);
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void PrintSteps(Report& report, const Join& join)
{
    report.Line("  steps of the slowest join (ms from its first frame):");
    for (const auto& [at, line] : join.Lines)
        report.Line("  {:8.1f}  {}", Milliseconds(at - join.Start), line.substr(0, 110));
}

void BenchJoins(Report& report, Stage& stage, const std::string& base, const Options& options, LogTimes& logs)
{
    // Covers just the call on this thread; loading that goes on elsewhere falls into the lead time
    // or the first join.
    const auto preloadStart = Clock::now();
    engine::WebRtc::Preload();
    const double preloadMs = Milliseconds(Clock::now() - preloadStart);
    const auto lead =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.PreloadLead));
    // The limit is a second longer than the lead, so the condition ends the wait and not the
    // timeout. With the default lead of 0 the first join follows at once.
    stage.RunUntil([&] { return Clock::now() >= lead; }, options.PreloadLead + 1);

    // Kept apart from the later joins, because it may still be waiting for the media stack to
    // load.
    const Join first = JoinOnce(stage, base, logs);
    Leave(stage);
    std::vector<double> warm;
    Join slowest;
    for (int i = 0; i < options.Joins; ++i) {
        Join join = JoinOnce(stage, base, logs);
        // A failed join is reported and left out of the figures, so the count printed with the
        // median can be lower than the number asked for.
        if (!join.Opened) {
            report.Line("join {} did not open the channel in {} s", i + 1, JoinTimeoutSeconds);
            Leave(stage);
            continue;
        }
        warm.push_back(Milliseconds(join.Took));
        // Equality lets the first successful join replace the empty default. The join is moved
        // from here, after its time has been recorded.
        if (join.Took >= slowest.Took)
            slowest = std::move(join);
        Leave(stage);
    }
    report.Line("");
    report.Line("Ticket in hand to \"transforms\" open, on loopback against the stand-in's host ({} Hz frames)",
                FrameRate);
    report.Line("{:<34} {:>10}", "", "ms");
    report.Line("{:<34} {:>10.1f}", "start of the media stack (Preload)", preloadMs);
    report.Line("{:<34} {:>10}", fmt::format("first join, {:.1f} s after that", options.PreloadLead),
                first.Opened ? fmt::format("{:.1f}", Milliseconds(first.Took)) : std::string("failed"));
    // With no successful join there is no median or maximum to take.
    if (!warm.empty()) {
        report.Line("{:<34} {:>10.1f}", fmt::format("median of {} later joins", warm.size()), Median(warm));
        report.Line("{:<34} {:>10.1f}", "worst of them", std::ranges::max(warm));
    }
    if (options.Steps && slowest.Opened)
        PrintSteps(report, slowest);
}

void BenchWorld(Report& report, Stage& stage, const std::string& base, const Options& options, LogTimes& logs)
{
    const Join join = JoinOnce(stage, base, logs);
    if (!join.Opened) {
        report.Line("the world transfer found no open channel");
        return;
    }
    // Widened before the shift, so that a size such as 5000 MiB does not overflow an int.
    const std::uint64_t worldBytes = std::uint64_t(options.WorldMegabytes) << 20;
    std::vector<double> worldRates;
    std::vector<double> bareRates;
    std::vector<double> worldFrames;
    std::vector<double> arrivalRates;
    std::vector<double> bareFrames;
    std::size_t message = 0;
    for (int round = 0; round < options.Rounds; ++round) {
        const Transfer world = FetchWorld(stage);
        if (!world.Done) {
            report.Line("the world did not arrive");
            return;
        }
        message = world.LargestMessage;
        worldFrames.push_back(Milliseconds(world.LongestFrame));
        // Rates are in millions of bytes a second while the size is in MiB: 50 MiB in 0.5 s is
        // 52,428,800 / 0.5 / 1e6 = 104.9 MB/s.
        arrivalRates.push_back(static_cast<double>(worldBytes) / Seconds(world.Arriving) / 1e6);
        worldRates.push_back(static_cast<double>(worldBytes) / Seconds(world.FirstToLast) / 1e6);
        // Asks for as many bytes as the world's messages carried, in messages as large as its
        // largest, so that both transfers load the channel alike.
        const Transfer bare = FloodBare(stage, base, world.Bytes, message);
        if (!bare.Done) {
            report.Line("the bare messages did not all arrive");
            return;
        }
        bareFrames.push_back(Milliseconds(bare.LongestFrame));
        // Divides the world's own size by the time, as for the fetch, although the flood also
        // carried the framing's share of bytes. The printed share thus compares the two times
        // alone.
        bareRates.push_back(static_cast<double>(worldBytes) / Seconds(bare.FirstToLast) / 1e6);
    }
    Leave(stage);
    const double world = Median(worldRates);
    const double bare = Median(bareRates);
    report.Line("");
    report.Line("A {} MiB world over \"transforms\", in messages of {} bytes, median of {} rounds",
                options.WorldMegabytes, message, options.Rounds);
    report.Line("{:<44} {:>10}", "", "MB/s");
    report.Line("{:<44} {:>10.1f}", "the bare channel (same bytes, no framing)", bare);
    report.Line("{:<44} {:>10.1f}", "the world's chunks arriving", Median(arrivalRates));
    report.Line("{:<44} {:>10.1f}", "the world, reassembled, hashed and written", world);
    report.Line("{:<44} {:>9.0f}%", "share of the bare rate", 100 * world / bare);
    report.Line("{:<44} {:>8.1f}ms", "longest frame, bare channel", Median(bareFrames));
    report.Line("{:<44} {:>8.1f}ms", "longest frame, world", Median(worldFrames));
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = Parse(argc, argv);
    std::random_device random;
    // The random suffix keeps runs at the same time out of each other's folders.
    const auto root = std::filesystem::temp_directory_path() / fmt::format("quamel-join-bench-{}", random());
    std::filesystem::create_directories(root);
    const auto logFile = root / "engine.log";
    Report report(logFile);
    report.Line("room_join_bench: the engine's log is in {}", logFile.string());
    {
        const auto worlds = MakeWorld(root / "worlds", std::uint64_t(options.WorldMegabytes) << 20);
        testing_support::StandInProcess standIn(root / "standin.log", worlds);
        Stage stage(root / "data");
        LogTimes logs;
        // Joins come first because the very first join of the process is one of the figures.
        BenchJoins(report, stage, standIn.Url, options, logs);
        BenchWorld(report, stage, standIn.Url, options, logs);
    }
    // The error_code overload keeps a failed removal from throwing. Only the worlds and data
    // folders are removed; both logs stay for reading afterwards.
    std::error_code ignored;
    std::filesystem::remove_all(root / "worlds", ignored);
    std::filesystem::remove_all(root / "data", ignored);
    return 0;
}
