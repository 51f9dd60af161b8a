/*
 * Checks that killing a process while it writes the avatar library loses no avatar that was
 * already in it. The test places earlier avatars, then in each round starts its own executable
 * again as a writer, which adds avatars and reports each hash over a pipe. Watching the library's
 * folders through inotify, it sends SIGKILL after a random number of further writes. After the
 * last round it loads the library anew and looks for every earlier and every reported avatar in
 * the manifest and in the files. An avatar whose hash was not reported when the kill came is not
 * asked for.
 */
#include "Avatar/AvatarLibrary.h"

#include "Core/Files.h"
#include "Core/Hash.h"
#include "Scene/Engine.h"
#include "support/EngineFixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <iostream>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. The writer's environment is copied from it.
extern char** environ;

using namespace quamel;

namespace {

// Both variables must be set for the writer test to do anything; without them it skips itself.
constexpr const char* WriterFolderVariable = "QUAMEL_TEST_LIBRARY_WRITER_FOLDER";
constexpr const char* WriterRoundVariable = "QUAMEL_TEST_LIBRARY_WRITER_ROUND";
/// The writer reports each avatar whose `Add` has returned on this descriptor, one hash a line.
constexpr int ReportDescriptor = 3;
// Large enough that writing an avatar takes a while and a kill can land within it.
constexpr std::size_t AvatarBytes = 512 * 1024;
/// Earlier avatars with long records, so that writing the manifest takes about as long as writing an avatar and
/// the kills land in both.
constexpr int EarlierAvatars = 200;
// 200 records of 2000 characters make 400,000 bytes of manifest, against 524,288 for one avatar.
constexpr std::size_t LicenceLength = 2000;
// A bound for a writer that nobody kills. One that gets this far ends on its own, which the kill
// test reports as a failure.
constexpr int MaxAvatarsPerWriter = 40;
constexpr int Rounds = 5;
/// The kill follows at once on one of the first this many writes into the library's folders.
constexpr int MaxWritesBeforeKill = 40;
// The longest wait for the next write; after that the kill comes anyway.
constexpr int WriteWaitMilliseconds = 10'000;

// The text in front differs for each round and index, so no two avatars share a hash. The rest is
// one repeated letter: round 1, index 3 gives (7 + 3) % 26 = 10, a "k".
std::string AvatarOf(int round, int index)
{
    std::string bytes = fmt::format("glTF round {} avatar {} ", round, index);
    bytes.resize(AvatarBytes, static_cast<char>('a' + (round * 7 + index) % 26));
    return bytes;
}

/// Run by the kill test in a process of its own: adds avatars, and writes the manifest alone in between, until it
/// is killed.
TEST(AvatarLibraryWriter, DISABLED_WritesUntilKilled)
{
    const char* folder = std::getenv(WriterFolderVariable);
    const char* round = std::getenv(WriterRoundVariable);
    if (!folder || !round)
        GTEST_SKIP() << "started by the kill test only";

    engine::ContextConfig config;
    config.DataDirectory = folder;
    config.StreamingAssets = std::filesystem::path(folder) / "StreamingAssets";
    config.InheritProcessEnvironment = false;
    config.ManualClock = true;
    engine::Engine engine(std::move(config));

    const int roundNumber = std::atoi(round);
    for (int index = 0; index < MaxAvatarsPerWriter; ++index) {
        const std::string bytes = AvatarOf(roundNumber, index);
        const std::string thumb = "thumb " + std::to_string(index);
        const auto entry = AvatarLibrary::Add(engine::AsBytes(bytes), fmt::format("r{}-{}.vrm", roundNumber, index),
                                              "host", "", "", engine::AsBytes(thumb), "image/png");
        // Each of these two changes a record without adding an avatar, so kills can also land in a
        // write of the manifest alone.
        AvatarLibrary::ToggleFavorite(entry.hash);
        AvatarLibrary::MarkUsed(entry.hash);
        const std::string line = entry.hash + "\n";
        // Written straight to the descriptor: a line in a stdio buffer would be lost with the
        // kill, although its avatar was already added.
        ASSERT_EQ(::write(ReportDescriptor, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    }
}

class AvatarLibraryKillTest : public testing_support::EngineFixture {
protected:
    // Lays out the library's files directly, without going through Add, and gives the hashes. As
    // each avatar's file is named after the hash of its bytes, the final check can compare the
    // two.
    std::vector<std::string> PlaceEarlierAvatars() const
    {
        AvatarLibrary::Manifest manifest;
        for (int index = 0; index < EarlierAvatars; ++index) {
            const std::string bytes = fmt::format("glTF earlier avatar {}", index);
            AvatarLibrary::Entry entry;
            entry.hash = engine::Sha256Hex(bytes);
            entry.file_name = fmt::format("earlier-{}.vrm", index);
            entry.size = static_cast<std::int64_t>(bytes.size());
            entry.license = std::string(LicenceLength, 'L');
            entry.thumb_mime = "image/png";
            EXPECT_FALSE(engine::Files::WriteAtomic(DataDir / "avatars" / "files" / (entry.hash + ".vrm"), bytes));
            EXPECT_FALSE(engine::Files::WriteAtomic(DataDir / "avatars" / "thumbs" / (entry.hash + ".png"), "t"));
            manifest.entries.push_back(std::move(entry));
        }
        EXPECT_FALSE(
            engine::Files::WriteAtomic(DataDir / "avatars" / "library.json", engine::json::WriteIndented(manifest)));
        std::vector<std::string> hashes;
        for (const auto& entry : manifest.entries)
            hashes.push_back(entry.hash);
        return hashes;
    }

    /// Starts a writer on the data directory and, once it has reported `reportsBeforeKill` avatars, kills it with
    /// SIGKILL the moment it has written to a file of the library `writesBeforeKill` times more. Gives every hash
    /// it reported.
    std::vector<std::string> RunWriterUntilKilled(int round, int reportsBeforeKill, int writesBeforeKill)
    {
        int pipe[2] = {-1, -1};
        // Closed on exec, so the writer keeps only the copy that is made for it as descriptor 3.
        EXPECT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
        std::vector<std::string> environment;
        for (char** variable = environ; *variable; ++variable)
            environment.emplace_back(*variable);
        environment.push_back(fmt::format("{}={}", WriterFolderVariable, DataDir.string()));
        environment.push_back(fmt::format("{}={}", WriterRoundVariable, round));
        // These pointers lead into the strings above, so the environment must be complete by now:
        // another push_back could move the strings.
        std::vector<char*> envp;
        for (auto& variable : environment)
            envp.push_back(variable.data());
        envp.push_back(nullptr);

        // The test's own executable, run again with a filter for the writer alone. Since that test
        // is disabled, the second flag is needed too.
        std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=AvatarLibraryWriter.DISABLED_WritesUntilKilled";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
        const std::string log = (DataDir / fmt::format("writer-{}.log", round)).string();

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], ReportDescriptor);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Comes after the log is opened as standard output, so that errors land in the same log.
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe[1]);
        EXPECT_EQ(spawned, 0);

        // The stream takes over the reading end, and fclose below closes it.
        std::FILE* reports = ::fdopen(pipe[0], "r");
        std::vector<std::string> hashes;
        char line[128] = {};
        // Waits for the wanted number of lines, or for the end of the pipe if the writer dies
        // early. A SHA-256 in hex has 64 characters, so taking 64 drops the line feed.
        while (static_cast<int>(hashes.size()) < reportsBeforeKill && std::fgets(line, sizeof line, reports))
            hashes.emplace_back(line, 64);
        // The watch starts only now, so writes made before the last awaited report do not count.
        const int watch = WatchLibraryWrites();
        AwaitWrites(watch, writesBeforeKill);
        ::kill(pid, SIGKILL);
        ::close(watch);
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Lines sent between the last read and the kill are still in the pipe, and their avatars
        // must be kept too. The dead writer's end is closed, so this loop comes to an end.
        while (std::fgets(line, sizeof line, reports))
            hashes.emplace_back(line, 64);
        std::fclose(reports);

        // A writer that ended in any other way was not interrupted, and the round would prove
        // nothing.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer ended on its own: " << engine::Files::ReadText(log).value_or("");
        EXPECT_GE(static_cast<int>(hashes.size()), reportsBeforeKill)
            << engine::Files::ReadText(log).value_or("no log");
        return hashes;
    }

    /// Every write into a file of the library's folders, as the kernel sees it happen.
    int WatchLibraryWrites() const
    {
        const int watch = ::inotify_init1(IN_CLOEXEC);
        EXPECT_GE(watch, 0);
        // A watch does not reach into subfolders, so each folder gets its own. They must already
        // exist, which PlaceEarlierAvatars sees to.
        for (const auto& folder : {DataDir / "avatars", DataDir / "avatars" / "files", DataDir / "avatars" / "thumbs"})
            EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_MODIFY), 0);
        return watch;
    }

    // Returns once the given number of events has come, or earlier if none arrives in time or poll
    // fails.
    static void AwaitWrites(int watch, int count)
    {
        // The events are read in place from this buffer, so it needs their alignment.
        alignas(inotify_event) char buffer[16 * 1024];
        while (count > 0) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, WriteWaitMilliseconds) <= 0)
                return;
            const ssize_t length = ::read(watch, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length && count > 0;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event is followed by a name of len bytes, so the step varies: a 16-byte
                // header with a len of 32 moves on by 48.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                --count;
            }
        }
    }
};

TEST_F(AvatarLibraryKillTest, KillingTheProcessDuringAnyWriteLosesNoEarlierAvatar)
{
    // Seeded afresh, so each run kills at other points.
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> writes(1, MaxWritesBeforeKill);
    std::vector<std::string> reported = PlaceEarlierAvatars();
    int interrupted = 0;
    for (int round = 0; round < Rounds; ++round) {
        // The five rounds wait for 1, 2, 3, 1 and 2 reports.
        const auto hashes = RunWriterUntilKilled(round, 1 + round % 3, writes(random));
        reported.insert(reported.end(), hashes.begin(), hashes.end());
        // A sibling left behind shows a write that the kill cut short; it goes, so the next round counts afresh.
        std::vector<std::filesystem::path> leftovers;
        // Collected first and removed after the walk, as changing a folder while iterating over it
        // may or may not show in the iteration.
        for (const auto& file : std::filesystem::recursive_directory_iterator(DataDir / "avatars"))
            if (file.path().extension() == ".tmp")
                leftovers.push_back(file.path());
        interrupted += !leftovers.empty();
        for (const auto& leftover : leftovers)
            std::filesystem::remove(leftover);
    }
    // More than the 200 placed avatars, so at least one writer reported an avatar of its own.
    ASSERT_GT(reported.size(), static_cast<std::size_t>(EarlierAvatars));
    std::cout << "writes cut short by the kills: " << interrupted << " of " << Rounds << "\n";

    // Drops what this process holds, so that the library is read from what the kills left on disk.
    Restart();
    AvatarLibrary::EnsureLoaded();
    EXPECT_FALSE(Logged("starting fresh"));
    const auto manifest = engine::json::Read<AvatarLibrary::Manifest>(
        engine::Files::ReadText(AvatarLibrary::ManifestFile()).value_or(""));
    ASSERT_TRUE(manifest);
    // The library must have taken in every record of the manifest.
    EXPECT_EQ(manifest->entries.size(), AvatarLibrary::EntriesUnsafe().size());
    for (const auto& hash : reported) {
        const auto& entries = AvatarLibrary::EntriesUnsafe();
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const auto& entry) { return entry.hash == hash; }))
            << "lost from the manifest: " << hash;
        const auto bytes = AvatarLibrary::BytesFor(hash);
        ASSERT_TRUE(bytes) << "lost from the files: " << hash;
        // The file is named after its content, so hashing it again shows a cut or mixed file that
        // a check for existence would miss.
        EXPECT_EQ(engine::Sha256Hex(*bytes), hash) << "damaged: " << hash;
        EXPECT_TRUE(AvatarLibrary::ThumbBytesFor(hash)) << "thumbnail lost: " << hash;
    }
}

} // namespace
