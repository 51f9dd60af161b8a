/*
 * Calls the cache sweep directly on folders whose marker files carry chosen write times, then
 * lists what is left. No loader component is needed because the sweep is static and takes the
 * cache root and the folder in use. Age is read from the marker, the six newest folders stay, and
 * the folder in use stays whatever its age.
 */
#include "Core/Files.h"
#include "Worlds/WorldLoader.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using quamel::WorldLoader;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class WorldCacheEviction : public testing_support::EngineFixture {
protected:
    fs::path Root() const { return DataDir / "worlds"; }
    fs::path Cache(std::string_view key) const { return Root() / key; }

    /// Folders "w0" (most recently used) to "w<n-1>", each an hour older than the one before.
    void MakeFolders(int count) const
    {
        const auto now = fs::file_time_type::clock::now();
        for (int i = 0; i < count; ++i) {
            const fs::path marker = Cache("w" + std::to_string(i)) / ".extracted";
            ASSERT_FALSE(engine::Files::WriteAtomic(marker, "stamp"));
            fs::last_write_time(marker, now - std::chrono::hours(i));
        }
    }
    std::vector<std::string> Kept() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(Root()))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }
};

TEST_F(WorldCacheEviction, KeepsTheSixMostRecentlyUsedButNeverTheFolderBeingLoaded)
{
    MakeFolders(6);
    WorldLoader::EvictStaleWorldCaches(Root(), Cache("w0"));
    EXPECT_EQ(Kept().size(), 6U);

    // This renews the markers of w0 to w5 and adds w6, six hours old, as the seventh.
    MakeFolders(7);
    WorldLoader::EvictStaleWorldCaches(Root(), Cache("w6"));
    EXPECT_EQ(Kept().size(), 7U) << "the folder being loaded stays even when it sorts seventh";

    // The same seven folders are swept again with w0 in use, so nothing protects w6 any longer.
    WorldLoader::EvictStaleWorldCaches(Root(), Cache("w0"));
    EXPECT_EQ(Kept(), (std::vector<std::string>{"w0", "w1", "w2", "w3", "w4", "w5"}));
    EXPECT_TRUE(Logged("[WorldLoader] cache LRU: evicted 'w6' (keeping the 6 most recent extracts)."));
}

TEST_F(WorldCacheEviction, FolderWithoutMarkerSortsLast)
{
    MakeFolders(6);
    fs::create_directories(Cache("unfinished"));
    // The folder's own time lies an hour ahead, which would make it the newest if it counted.
    // Having no marker outweighs that, and it is the one of seven to go.
    fs::last_write_time(Cache("unfinished"), fs::file_time_type::clock::now() + 1h);
    WorldLoader::EvictStaleWorldCaches(Root(), Cache("w0"));
    EXPECT_EQ(Kept(), (std::vector<std::string>{"w0", "w1", "w2", "w3", "w4", "w5"}));
}

TEST_F(WorldCacheEviction, MissingCacheFolderIsNoFailure)
{
    // Nothing in this test creates the worlds folder, so the sweep has no directory to list.
    WorldLoader::EvictStaleWorldCaches(Root(), Cache("w0"));
    EXPECT_FALSE(Logged("sweep failed"));
}

} // namespace
