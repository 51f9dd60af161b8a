/*
 * Drives world loads from small archives, by local path and by URL, and checks the cache folder,
 * the log and the callback they leave behind. Most archives hold a scene that cannot be imported,
 * so a load passes through copying, extraction and the marker file and then ends in the fallback
 * without a root. Each load reports to its own outcome, which is usually waited for with Finish.
 * The cache and the log last for a whole test, so loads with the same key meet each other's
 * folder, and log counts add up.
 */
#include "Core/Files.h"
#include "Core/Zip.h"
#include "InRoom/Session/WorldFetchSync.h"
#include "Scene/Object.h"
#include "WorldLoadOutcome.h"
#include "Worlds/WorldLoader.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace engine;
using quamel::WorldLoader;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr const char* TestManifest = R"({"name":"Test World"})";

Bytes BytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

using Outcome = testing_support::WorldLoadOutcome;

class WorldLoaderCache : public testing_support::EngineFixture {
protected:
    // The loader is made on first use and then shared by the loads of a test, so folders prepared
    // before the first call exist before the component does.
    WorldLoader& Loader()
    {
        if (!_loader)
            _loader = &World().Create("WorldLoader").AddComponent<WorldLoader>();
        return *_loader;
    }

    /// Waits for the callback; fails when it never comes.
    void Finish(const Outcome& outcome)
    {
        ASSERT_TRUE(RunUntil([&] { return outcome.Calls > 0; })) << "the load never called back";
        // Three more steps give a second callback the chance to show itself; without them the
        // count of one would be read too early to prove anything.
        Step(1.0 / 72, 3);
        EXPECT_EQ(outcome.Calls, 1);
    }

    fs::path Archive(const fs::path& path, const std::vector<Zip::Member>& members) const
    {
        // The staging folder and other parents need not exist yet, and the archive is written
        // straight into them.
        fs::create_directories(path.parent_path());
        Zip::Write(path, members);
        return path;
    }

    /// An archive whose scene is not a model at all: it gets as far as the
    /// import.
    fs::path BrokenWorld(const fs::path& path) const
    {
        return Archive(path, {{"scene.glb", BytesOf("not a model")}, {"manifest.json", BytesOf(TestManifest)}});
    }

    fs::path Cache(std::string_view key) const { return DataDir / "worlds" / key; }

    /// Folders "w0" (most recently used) to "w<n-1>", each an hour older than the
    /// one before.
    void MakeStaleFolders(int count) const
    {
        // The clock is read once, so the markers lie exactly an hour apart: with seven folders, w0
        // is stamped now and w6 six hours ago.
        const auto now = fs::file_time_type::clock::now();
        for (int i = 0; i < count; ++i) {
            const fs::path marker = Cache("w" + std::to_string(i)) / ".extracted";
            // WriteAtomic gives back a value that tests true on failure, hence ASSERT_FALSE for a
            // write that must succeed.
            ASSERT_FALSE(Files::WriteAtomic(marker, "stamp"));
            fs::last_write_time(marker, now - std::chrono::hours(i));
        }
    }
    std::vector<std::string> Kept() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(DataDir / "worlds"))
            names.push_back(entry.path().filename().string());
        // Directory iteration has no fixed order, so the names are sorted before they are compared
        // with a list.
        std::ranges::sort(names);
        return names;
    }
    fs::path Staged(std::string_view name) const { return quamel::WorldFetchSync::StagingDir() / name; }

    static std::string Url(const fs::path& path) { return "file://" + path.string(); }

    WorldLoader* _loader = nullptr;
};

TEST_F(WorldLoaderCache, SecondLoadOfAHashIsACacheHitThatStillDeletesTheStagedFileAndStampsTheMarker)
{
    const std::string hash(64, 'a');
    Outcome first;
    Loader().LoadFromLocalPath(BrokenWorld(Staged("world-1")), hash, first.Recorder());
    Finish(first);
    EXPECT_TRUE(Logged("[WorldLoader] cache miss for hash=" + hash + "; copying + extracting on background thread."));
    EXPECT_TRUE(Logged("[WorldLoader] deleted DC staging copy 'world-1' after extract."));
    EXPECT_FALSE(fs::exists(Staged("world-1")));
    EXPECT_TRUE(fs::is_regular_file(Cache(hash) / "world.quamelworld"));
    EXPECT_TRUE(fs::is_regular_file(Cache(hash) / "scene.glb"));
    const fs::path marker = Cache(hash) / ".extracted";
    const std::string stamp = *Files::ReadText(marker);
    // The time itself differs from run to run, so only the shape is checked: 28 characters ending
    // in Z.
    EXPECT_EQ(stamp.size(), std::string("2024-05-01T13:45:12.3456789Z").size()) << stamp;
    EXPECT_EQ(stamp.back(), 'Z');

    // The marker is set back two days so that a renewed write time stands out clearly from the one
    // left by the first load.
    const auto longAgo = fs::file_time_type::clock::now() - 48h;
    fs::last_write_time(marker, longAgo);
    // With the cached archive gone, a second copy would betray itself by bringing the file back.
    fs::remove(Cache(hash) / "world.quamelworld");
    Outcome second;
    Loader().LoadFromLocalPath(BrokenWorld(Staged("world-2")), hash, second.Recorder());
    Finish(second);

    EXPECT_TRUE(Logged("[WorldLoader] cache hit for hash=" + hash + "; skipping copy + extract."));
    EXPECT_FALSE(fs::exists(Cache(hash) / "world.quamelworld")) << "a cache hit copies nothing";
    EXPECT_FALSE(fs::exists(Staged("world-2")));
    // The hit moves the write time to about now, which is longAgo + 48h; the bound leaves an hour
    // of slack. The write time thus tells the last use, while the text inside the marker tells the
    // extraction.
    EXPECT_GT(fs::last_write_time(marker), longAgo + 47h);
    EXPECT_EQ(*Files::ReadText(marker), stamp) << "the marker keeps the time of its extraction";
    // Both loads reach the import and fail there. The marker vouches for a finished extraction,
    // not for a usable model, so a broken scene is still a cache hit the second time.
    EXPECT_EQ(CountLogged("[QUAMEL] GLB load failed at " + (Cache(hash) / "scene.glb").string() + ": "), 2);
    EXPECT_FALSE(second.Manifest);
    EXPECT_EQ(second.Root, nullptr);
}

TEST_F(WorldLoaderCache, NeverDeletesAnArchiveOutsideTheStagingFolder)
{
    const fs::path preview = BrokenWorld(DataDir / "preview.quamelworld");
    const fs::path lookalike = BrokenWorld(DataDir / "worlds_cache_old" / "world");
    for (const fs::path& path : {preview, lookalike}) {
        Outcome outcome;
        // The file name serves as the key, so the two archives get separate cache folders and the
        // second load cannot be a hit on the first.
        Loader().LoadFromLocalPath(path.string(), path.filename().string(), outcome.Recorder());
        Finish(outcome);
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    EXPECT_FALSE(Logged("deleted DC staging copy"));
}

TEST_F(WorldLoaderCache, AbsentHashUsesTheDefaultFolder)
{
    Outcome outcome;
    // Only an absent key selects the default folder; a key that is present but empty is refused,
    // as a later test shows.
    Loader().LoadFromLocalPath(BrokenWorld(DataDir / "w.quamelworld"), std::nullopt, outcome.Recorder());
    Finish(outcome);
    EXPECT_TRUE(fs::is_regular_file(Cache("default") / ".extracted"));
    EXPECT_TRUE(Logged("[WorldLoader] cache miss for hash=default;"));
}

TEST_F(WorldLoaderCache, ArchiveWithoutManifestOrSceneFailsOnBothRoutines)
{
    struct Case {
        std::string Member;
        bool ByUrl;
        std::string Says;
    };
    // The two routines word the same lack differently: from a file both cases end in one general
    // message, by URL the manifest and the scene have their own.
    const std::vector<Case> cases = {
        {"scene.glb", false, "[QUAMEL] world download failed: "},
        {"scene.glb", true, "[QUAMEL] manifest parse failed: "},
        {"manifest.json", false, "[QUAMEL] world download failed: "},
        {"manifest.json", true, "[QUAMEL] world has no scene.glb"},
    };
    int key = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Member + (test.ByUrl ? " by URL" : " from a file"));
        const fs::path archive = Archive(DataDir / "lacking.zip", {{test.Member, BytesOf(TestManifest)}});
        Outcome outcome;
        // Each case gets a fresh key, lacking-1 to lacking-4, so that none of them finds the
        // folder that an earlier case filled.
        const std::string hash = "lacking-" + std::to_string(++key);
        if (test.ByUrl)
            Loader().LoadFromUrl(Url(archive), hash, outcome.Recorder());
        else
            Loader().LoadFromLocalPath(archive.string(), hash, outcome.Recorder());
        Finish(outcome);
        EXPECT_TRUE(Logged(test.Says));
        EXPECT_FALSE(outcome.Manifest);
    }
}

TEST_F(WorldLoaderCache, MissingInputsCallBackAtOnce)
{
    Outcome noUrl;
    Loader().LoadFromUrl("", "h", noUrl.Recorder());
    // No step runs between the call and this check, so the callback must come from inside the
    // call. Finish would hide a late one.
    EXPECT_EQ(noUrl.Calls, 1);
    EXPECT_TRUE(Logged("[QUAMEL] no world URL; using bare empty room."));

    for (const std::string& path : {std::string(), (DataDir / "nowhere.quamelworld").string()}) {
        Outcome outcome;
        Loader().LoadFromLocalPath(path, "h", outcome.Recorder());
        EXPECT_EQ(outcome.Calls, 1);
        EXPECT_TRUE(Logged("[QUAMEL] world local path missing: " + path));
    }
}

TEST_F(WorldLoaderCache, RefusesACacheKeyThatIsNotOneFolderName)
{
    const fs::path archive = BrokenWorld(DataDir / "w.quamelworld");
    // The last key needs its length of 3: built from the bare literal, the string would stop at
    // the zero byte and become the valid key "a".
    for (const std::string& key : {std::string(), std::string("."), std::string(".."), std::string("../escaped"),
                                   std::string("a/b"), std::string("a\\b"), std::string("a\0b", 3)}) {
        SCOPED_TRACE(key);
        for (const bool byUrl : {false, true}) {
            Outcome outcome;
            if (byUrl)
                Loader().LoadFromUrl(Url(archive), key, outcome.Recorder());
            else
                Loader().LoadFromLocalPath(archive.string(), key, outcome.Recorder());
            Finish(outcome);
            EXPECT_FALSE(outcome.Manifest);
        }
    }
    // Seven keys, each tried from a file and by URL, make 14 refusals.
    EXPECT_EQ(CountLogged("[WorldLoader] refusing the cache key"), 14);
    // These are the places where a key taken at its word would have written: "../escaped" beside
    // the worlds folder, "a/b" below worlds/a, and an empty key or "." straight into worlds.
    EXPECT_FALSE(fs::exists(DataDir / "escaped"));
    EXPECT_FALSE(fs::exists(DataDir / "worlds" / "a"));
    EXPECT_FALSE(fs::exists(DataDir / "worlds" / "scene.glb"));
}

TEST_F(WorldLoaderCache, UnwritableCacheStillCallsBack)
{
    const fs::path archive = BrokenWorld(DataDir / "w.quamelworld");
    fs::create_directories(DataDir / "worlds");
    // Two obstacles are laid out: a file in the place of a cache folder, and a folder in the place
    // of the copied archive. The first stops the load before any copying, the second at the write
    // of the archive.
    ASSERT_FALSE(Files::WriteAtomic(Cache("a-file"), "a file where the folder should be"));
    fs::create_directories(Cache("archive-is-a-folder") / "world.quamelworld");

    struct Case {
        std::string Key;
        bool ByUrl;
        std::string Says;
    };
    const std::vector<Case> cases = {
        {"a-file", false, "[WorldLoader] cannot make the cache folder 'a-file'"},
        {"a-file", true, "[WorldLoader] cannot make the cache folder 'a-file'"},
        {"archive-is-a-folder", false, "[QUAMEL] world local copy/extract failed: "},
        {"archive-is-a-folder", true, "[QUAMEL] world download failed: "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.Says);
        Outcome outcome;
        if (test.ByUrl)
            Loader().LoadFromUrl(Url(archive), test.Key, outcome.Recorder());
        else
            Loader().LoadFromLocalPath(archive.string(), test.Key, outcome.Recorder());
        Finish(outcome);
        EXPECT_TRUE(Logged(test.Says));
        EXPECT_FALSE(outcome.Manifest);
    }
}

TEST_F(WorldLoaderCache, HostileArchiveEndsInTheFallbackWithoutWritingOutside)
{
    // Counted from worlds/hostile, the member's path leads to DataDir/escaped, which is the place
    // checked below.
    const fs::path archive =
        Archive(DataDir / "hostile.zip", {{"manifest.json", BytesOf(TestManifest)}, {"../../escaped", BytesOf("x")}});
    Outcome outcome;
    Loader().LoadFromLocalPath(archive.string(), "hostile", outcome.Recorder());
    Finish(outcome);
    EXPECT_TRUE(Logged("[QUAMEL] world local copy/extract failed: member "
                       "'../../escaped' climbs out of the folder"));
    EXPECT_FALSE(fs::exists(DataDir / "escaped"));
    // Without a marker the half-filled folder cannot pass for a finished extraction on the next
    // load.
    EXPECT_FALSE(fs::exists(Cache("hostile") / ".extracted"));

    Outcome viaUrl;
    Loader().LoadFromUrl(Url(archive), "hostile-url", viaUrl.Recorder());
    Finish(viaUrl);
    EXPECT_TRUE(Logged("[QUAMEL] world unzip failed: member '../../escaped' "
                       "climbs out of the folder"));
}

TEST_F(WorldLoaderCache, DestroyedLoaderNeverCallsBack)
{
    Outcome outcome;
    Loader().LoadFromLocalPath(BrokenWorld(DataDir / "w.quamelworld"), "gone", outcome.Recorder());
    // The loader goes before a single step has run, with its work still pending. The fixture's
    // pointer is stale from here on, so Loader() must not be called again in this test.
    Destroy(&Loader().Object());
    Step(1.0 / 72, 30);
    EXPECT_EQ(outcome.Calls, 0);
}

TEST_F(WorldLoaderCache, LoadStampsItsFolderBeforeTheSweep)
{
    // w6 starts as the oldest of seven folders. The load stamps it as the newest, so the sweep
    // finds w5 in seventh place and removes it. Were the sweep to come first, w6 would be spared
    // only as the folder in use and all seven would remain.
    MakeStaleFolders(7);
    ASSERT_FALSE(Files::WriteAtomic(Cache("w6") / "scene.glb", "not a model"));
    ASSERT_FALSE(Files::WriteAtomic(Cache("w6") / "manifest.json", TestManifest));
    Outcome outcome;
    // The URL leads to nothing, so the load depends on the marker and the two files placed in w6
    // being taken as a cache hit.
    Loader().LoadFromUrl("file:///nothing-to-fetch", "w6", outcome.Recorder());
    Finish(outcome);
    EXPECT_EQ(Kept(), (std::vector<std::string>{"w0", "w1", "w2", "w3", "w4", "w6"}));
}

} // namespace
