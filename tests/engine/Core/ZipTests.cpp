/*
 * Writes small archives into a temporary folder, extracts them, and checks both the error text and
 * what is left on the disk. The tests share one archive path and one output folder, and a later
 * archive in the same test replaces the earlier one while the output stays. Between them they
 * cover member names, links, special files, limits on members and bytes, and damaged archives.
 * Error texts are matched in part, so the wording checked here is a contract with the extraction
 * code.
 */
#include "Core/Files.h"
#include "Core/Zip.h"

#include "TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace engine;
namespace fs = std::filesystem;
using testing::HasSubstr;

namespace {

Bytes BytesOf(std::string_view text)
{
    return {text.begin(), text.end()};
}

class CoreZip : public testing::Test {
protected:
    TempFolder _temp;
    fs::path Archive = _temp.Path / "world.zip";
    fs::path Folder = _temp.Path / "out";

    /// The text of the extraction's error, or "" when it succeeded.
    std::string ExtractError(const ZipOptions& options = {})
    {
        // Only ZipError becomes text; an exception of another type leaves this helper and fails
        // the test.
        try {
            Zip::Extract(Archive, Folder, options);
        } catch (const ZipError& error) {
            return error.what();
        }
        return {};
    }

    // Counts folders and links as well as files, so 0 means that nothing at all was created. The
    // check for a missing path comes first because the iterator would throw on one.
    std::size_t FilesUnder(const fs::path& path) const
    {
        if (!fs::exists(path))
            return 0;
        return static_cast<std::size_t>(
            std::distance(fs::recursive_directory_iterator(path), fs::recursive_directory_iterator()));
    }

    /// Rewrites the uncompressed size that the archive's only member declares, in both of its headers.
    void ForgeDeclaredSize(std::uint32_t size)
    {
        auto bytes = *Files::ReadBytes(Archive);
        // Zip headers are little-endian: a size of 16 is stored as the bytes 16, 0, 0, 0.
        const auto patch = [&](std::size_t at) {
            for (int i = 0; i < 4; ++i)
                bytes[at + i] = static_cast<char>((size >> (8 * i)) & 0xFF);
        };
        // The only member's local header starts at byte 0, so its offset is used as it is, while
        // the central header is found by its signature. An archive with more members would have
        // just the first one changed.
        constexpr std::size_t LocalSizeOffset = 22;
        constexpr std::size_t CentralSizeOffset = 24;
        patch(LocalSizeOffset);
        patch(bytes.find("PK\x01\x02") + CentralSizeOffset);
        ASSERT_FALSE(Files::WriteAtomic(Archive, bytes));
    }
};

TEST_F(CoreZip, ExtractsNestedMembersOverwritingFilesAndSkippingNamedOnes)
{
    Zip::Write(Archive, {{"scene.glb", BytesOf("glTF")},
                         {"textures/", {}},
                         {"textures/wall.png", BytesOf("png")},
                         {"./.extracted", BytesOf("forged")}});
    fs::create_directories(Folder);
    // The old text is longer than the new, so a file written over without being truncated would
    // keep a tail and fail the comparison.
    ASSERT_FALSE(Files::WriteAtomic(Folder / "scene.glb", "an older and longer scene"));
    ASSERT_FALSE(Files::WriteAtomic(Folder / ".extracted", "mine"));

    // The archive spells this member "./.extracted", so the skip has to compare the cleaned name
    // and not the raw one.
    ASSERT_EQ(ExtractError({.Limits = {}, .Skip = {".extracted"}}), "");

    EXPECT_EQ(Files::ReadBytes(Folder / "scene.glb"), "glTF");
    EXPECT_EQ(Files::ReadBytes(Folder / "textures/wall.png"), "png");
    EXPECT_EQ(Files::ReadBytes(Folder / ".extracted"), "mine");
}

TEST_F(CoreZip, RefusesNamesThatReachOutsideTheFolderBeforeWritingAnything)
{
    struct Case {
        std::string Name;
        std::string Says;
    };
    const std::vector<Case> cases = {
        {"../escaped", "climbs out"},    {"a/../../escaped", "climbs out"}, {"/tmp/escaped", "absolute name"},
        {"C:/escaped", "names a drive"}, {"..\\escaped", "backslash"},      {"a\\..\\..\\escaped", "backslash"},
    };
    for (const Case& hostile : cases) {
        SCOPED_TRACE(hostile.Name);
        // The good member comes first: an extraction that checked names one by one while writing
        // would already have left first.txt behind.
        Zip::Write(Archive, {{"first.txt", BytesOf("harmless")}, {hostile.Name, BytesOf("owned")}});
        EXPECT_THAT(ExtractError(), HasSubstr(hostile.Says));
        EXPECT_EQ(FilesUnder(Folder), 0U);
        // Folder is "out" inside the temporary folder, so one step up from it lands here.
        EXPECT_FALSE(fs::exists(_temp.Path / "escaped"));
    }
}

TEST_F(CoreZip, RefusesLinksAndSpecialFiles)
{
    Zip::Write(Archive, {{"scene.glb", BytesOf("/etc/passwd"), S_IFLNK | 0777}});
    EXPECT_THAT(ExtractError(), HasSubstr("member 'scene.glb' is a link"));
    // symlink_status looks at the link itself, so a link that had been created would be found
    // whatever it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Folder / "scene.glb")));

    Zip::Write(Archive, {{"pipe", {}, S_IFIFO | 0644}});
    EXPECT_THAT(ExtractError(), HasSubstr("is not a plain file"));
}

TEST_F(CoreZip, NeverWritesThroughALinkThatIsAlreadyThere)
{
    fs::create_directories(Folder);
    fs::create_directories(_temp.Path / "elsewhere");
    fs::create_directory_symlink(_temp.Path / "elsewhere", Folder / "textures");
    // This link dangles: writing through it would create "elsewhere/target", which is checked for
    // below. A link in the place of the file is replaced, but a link in the place of a parent
    // folder is an error.
    fs::create_symlink(_temp.Path / "elsewhere/target", Folder / "scene.glb");

    Zip::Write(Archive, {{"scene.glb", BytesOf("scene")}});
    ASSERT_EQ(ExtractError(), "");
    EXPECT_FALSE(fs::is_symlink(Folder / "scene.glb"));
    EXPECT_FALSE(fs::exists(_temp.Path / "elsewhere/target"));

    Zip::Write(Archive, {{"textures/wall.png", BytesOf("png")}});
    EXPECT_THAT(ExtractError(), HasSubstr("a link stands where member 'textures/wall.png' goes"));
    EXPECT_EQ(FilesUnder(_temp.Path / "elsewhere"), 0U);
}

TEST_F(CoreZip, RefusesMoreMembersThanAllowed)
{
    std::vector<Zip::Member> members;
    // One more than the default limit of 10000, which applies because no options are passed.
    for (int i = 0; i < 10001; ++i)
        members.push_back({"m" + std::to_string(i), {}});
    Zip::Write(Archive, members);

    EXPECT_THAT(ExtractError(), HasSubstr("holds 10001 members, more than the 10000 allowed"));
    EXPECT_EQ(FilesUnder(Folder), 0U);
}

TEST_F(CoreZip, StopsAtTheByteLimitCountedAsWrittenWhateverTheArchiveDeclares)
{
    constexpr std::uint64_t Limit = 1024 * 1024;
    const ZipOptions options{.Limits = {.MaxBytes = Limit, .MaxMembers = 10}, .Skip = {}};
    const Bytes zeros(Limit + 1, 0);

    Zip::Write(Archive, {{"bomb.bin", zeros}});
    EXPECT_THAT(ExtractError(options), HasSubstr("more than 1 MiB once extracted"));
    // The member may be left partly written, but not past the limit. file_size throws when the
    // file is missing, so this also expects the partial file to be there.
    EXPECT_LE(fs::file_size(Folder / "bomb.bin"), Limit);

    // The limit is for the whole archive: 524288 and 524289 bytes each fit in 1048576, but their
    // sum is one byte over.
    Zip::Write(Archive, {{"a.bin", Bytes(Limit / 2, 0)}, {"b.bin", Bytes(Limit / 2 + 1, 0)}});
    EXPECT_THAT(ExtractError(options), HasSubstr("more than 1 MiB"));

    Zip::Write(Archive, {{"bomb.bin", zeros}});
    // The headers now claim 16 bytes for a member that unpacks to 1048577, so a check of the
    // declared size alone would let it pass.
    ForgeDeclaredSize(16);
    EXPECT_THAT(ExtractError(options), HasSubstr("more than 1 MiB once extracted"));
}

TEST_F(CoreZip, ReportsBrokenArchivesAsErrors)
{
    ASSERT_FALSE(Files::WriteAtomic(Archive, "this is not an archive at all"));
    EXPECT_THAT(ExtractError(), HasSubstr("not a readable archive"));

    Zip::Write(Archive, {{"scene.glb", Bytes(4096, 7)}});
    const auto whole = *Files::ReadBytes(Archive);
    // The first cut loses the second half of the archive; the second cuts into the end record,
    // which takes at least 22 bytes, while the member's data stays whole.
    for (const std::size_t kept : {whole.size() / 2, whole.size() - 10}) {
        ASSERT_FALSE(Files::WriteAtomic(Archive, whole.substr(0, kept)));
        EXPECT_THAT(ExtractError(), HasSubstr("not a readable archive"));
    }
}

} // namespace
