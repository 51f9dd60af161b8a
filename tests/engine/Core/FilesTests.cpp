/*
 * Exercises whole-file reads, atomic replacement and appending against a real folder on disk.
 * Writes and appends hand back an optional error text, so a false result means success; reads hand
 * back optional contents, where none means failure. Each test builds its paths below a fresh
 * temporary folder, which goes away with the fixture. The failure tests put folders or files in
 * the way, then check both the reported error and what remains on disk.
 */
#include "Core/Files.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

using namespace engine;
namespace fs = std::filesystem;

namespace {

class CoreFiles : public testing::Test {
protected:
    TempFolder _folder;

    fs::path PathOf(const fs::path& relative) const { return _folder.Path / relative; }

    // The assertion in here ends only this helper, so after a failed write the calling test is
    // marked as failed but still runs on.
    void WriteOrFail(const fs::path& path, std::string_view bytes) const
    {
        const auto error = Files::WriteAtomic(path, bytes);
        ASSERT_FALSE(error) << *error;
    }
};

TEST_F(CoreFiles, WriteAtomicCreatesFoldersAndReplacesTheWholeFile)
{
    const fs::path path = PathOf("a/b/c/prefs.json");
    WriteOrFail(path, "first, and longer than the second");
    // The length 6 keeps the NUL and the two letters after it. Being shorter than the first text,
    // this write would leave an old tail behind if the file were overwritten in place without
    // truncation.
    WriteOrFail(path, std::string("sec\0nd", 6));

    EXPECT_EQ(Files::ReadBytes(path), std::string("sec\0nd", 6));
    EXPECT_FALSE(fs::exists(PathOf("a/b/c/prefs.json.tmp")));
    // Counting the entries also catches a leftover temporary file under some other name.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(CoreFiles, ReplacedFileKeepsItsPermissions)
{
    const fs::path path = PathOf("secret.json");
    WriteOrFail(path, "old");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    WriteOrFail(path, "new");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(CoreFiles, FailedWriteLeavesTheOldFileIntact)
{
    const fs::path path = PathOf("data.json");
    WriteOrFail(path, "old");

    // The temporary sibling cannot be made, since a folder holds its name.
    fs::create_directories(PathOf("data.json.tmp/occupied"));
    const auto blocked = Files::WriteAtomic(path, "new");
    ASSERT_TRUE(blocked);
    EXPECT_NE(blocked->find("data.json.tmp"), std::string::npos) << *blocked;
    EXPECT_EQ(Files::ReadText(path), "old");
    // The write must not clear away whatever occupies its temporary name.
    EXPECT_TRUE(fs::exists(PathOf("data.json.tmp/occupied")));
}

TEST_F(CoreFiles, FailedRenameRemovesTheTemporaryFile)
{
    // A folder that is not empty cannot be replaced by a file.
    const fs::path path = PathOf("folder");
    fs::create_directories(path / "inside");
    // Here the temporary name is free, so the failure comes when the file should take the folder's
    // place, and the temporary file has to be cleaned up.
    const auto error = Files::WriteAtomic(path, "bytes");
    ASSERT_TRUE(error);
    EXPECT_TRUE(fs::is_directory(path / "inside"));
    EXPECT_FALSE(fs::exists(PathOf("folder.tmp")));
}

TEST_F(CoreFiles, WritesUnderAFileFailWithAReasonInsteadOfThrowing)
{
    const fs::path file = PathOf("plain");
    WriteOrFail(file, "x");
    // The first path has a file as its direct parent; the second also needs a new folder below
    // that file.
    for (const fs::path& path : {file / "child.json", file / "deeper/child.json"}) {
        const auto atomic = Files::WriteAtomic(path, "bytes");
        ASSERT_TRUE(atomic) << path;
        EXPECT_NE(atomic->find("plain"), std::string::npos) << *atomic;
        EXPECT_TRUE(Files::AppendText(path, "line"));
    }
    EXPECT_EQ(Files::ReadText(file), "x");
}

TEST_F(CoreFiles, ReadsGiveNoneForMissingFilesAndFolders)
{
    EXPECT_FALSE(Files::ReadText(PathOf("missing")));
    EXPECT_FALSE(Files::ReadBytes(PathOf("missing/deeper")));
    EXPECT_FALSE(Files::ReadText(_folder.Path));
    WriteOrFail(PathOf("empty"), "");
    // An empty file reads as an empty string, which stays apart from none.
    EXPECT_EQ(Files::ReadText(PathOf("empty")), "");
}

TEST_F(CoreFiles, ReadTextDropsAByteOrderMarkAndReadBytesKeepsIt)
{
    const fs::path path = PathOf("bom.txt");
    WriteOrFail(path, "\xEF\xBB\xBFhello");
    EXPECT_EQ(Files::ReadText(path), "hello");
    EXPECT_EQ(Files::ReadBytes(path), "\xEF\xBB\xBFhello");
}

TEST_F(CoreFiles, AppendTextCreatesTheFileAndAddsToItsEnd)
{
    const fs::path path = PathOf("logs/today.log");
    ASSERT_FALSE(Files::AppendText(path, "one\n"));
    ASSERT_FALSE(Files::AppendText(path, "two\n"));
    EXPECT_EQ(Files::ReadText(path), "one\ntwo\n");
}

TEST_F(CoreFiles, LargeFilesRoundTrip)
{
    // The 17 extra bytes make the size uneven, so a reader working in blocks has to handle a short
    // last one. The pattern below repeats every 251 bytes, out of step with power-of-two blocks,
    // so a lost or swapped block would show.
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 % 251);
    WriteOrFail(PathOf("big.bin"), bytes);
    EXPECT_EQ(Files::ReadBytes(PathOf("big.bin")), bytes);
}

} // namespace
