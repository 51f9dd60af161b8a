/*
 * Drives the static avatar library through its public calls and checks the result in three places:
 * entries in memory, files under the avatars directory, and the log. Most tests add avatars or
 * write a manifest by hand, act, then compare the disk with memory. The library keeps its state
 * between calls, so a test that needs files read afresh calls Restart before touching it again.
 * Seeding of the bundled default finishes some time after EnsureLoaded returns, which is why those
 * tests wait with RunUntil.
 */
#include "Avatar/AvatarLibrary.h"

#include "Core/Files.h"
#include "Core/Hash.h"
#include "support/EngineFixture.h"
#include "support/GlbBytes.h"

#include <filesystem>
#include <fmt/format.h>

using namespace quamel;
using Library = AvatarLibrary;

namespace {

// Lets string literals stand in for avatar and picture bytes. The result is a view, so the text
// must outlive the call it is passed to.
engine::ByteView View(std::string_view text)
{
    return engine::AsBytes(text);
}

class AvatarLibraryTest : public testing_support::EngineFixture {
protected:
    std::filesystem::path Root() const { return DataDir / "avatars"; }

    // WriteAtomic's result is true-ish on failure, so ASSERT_FALSE here means the write succeeded.
    // An already loaded library does not pick up this text until Restart.
    void WriteManifest(std::string_view text) const
    {
        ASSERT_FALSE(engine::Files::WriteAtomic(Root() / "library.json", text));
    }

    // Reads the file instead of the library's memory, so it proves that a change was saved. The
    // function returns a value, which rules out ASSERT macros: a missing file is reported by
    // EXPECT, and it yields an empty manifest just as unparsable text does.
    Library::Manifest ManifestOnDisk() const
    {
        const auto text = engine::Files::ReadText(Root() / "library.json");
        EXPECT_TRUE(text) << "no manifest";
        return text ? engine::json::Read<Library::Manifest>(*text).value_or(Library::Manifest{}) : Library::Manifest{};
    }

    void PlaceBundledDefault(std::string_view bytes) const
    {
        ASSERT_FALSE(engine::Files::WriteAtomic(DataDir / "StreamingAssets" / "Avatars" / "ReziZizor.vrm", bytes));
    }

    // Call it after the setup steps, because loading and adding announce changes too and would be
    // counted. Each call subscribes once more, so a second call in the same test would count every
    // change twice.
    int CountChanges()
    {
        Library::OnChanged().Subscribe([this] { ++Changes; });
        return Changes;
    }

    /// A library holding one avatar added by hand, so that nothing is seeded.
    std::string AddOne(std::string_view bytes = "avatar-one")
    {
        return Library::Add(View(bytes), "One.vrm", "host", "", "", std::nullopt, "").hash;
    }

    int Changes = 0;
};

TEST_F(AvatarLibraryTest, AFreshInstallIsSeededWithTheBundledDefaultAndWearsIt)
{
    const engine::Bytes glb = testing_support::MakeGlb(R"({"asset":{"version":"2.0"}})");
    PlaceBundledDefault(engine::AsText(glb));
    // Starts at 99, a value the library cannot produce here, so the later check for 0 passes only
    // if the callback really ran.
    std::size_t entriesAtFirstChange = 99;
    Library::OnChanged().Subscribe([&] {
        if (++Changes == 1)
            entriesAtFirstChange = Library::EntriesUnsafe().size();
    });

    Library::EnsureLoaded();
    // EnsureLoaded announces once before it returns, while the library is still empty. The seeded
    // avatar comes later, so listeners must cope with an empty list first.
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(entriesAtFirstChange, 0U);
    ASSERT_TRUE(RunUntil([] { return !Library::ActiveHash().empty(); }));

    const std::string hash = engine::Sha256Hex(glb);
    EXPECT_EQ(Library::ActiveHash(), hash);
    const auto manifest = ManifestOnDisk();
    ASSERT_EQ(manifest.entries.size(), 1U);
    const auto& entry = manifest.entries[0];
    EXPECT_EQ(entry.file_name, "ReziZizor.vrm");
    EXPECT_EQ(entry.display_name, "ReziZizor");
    EXPECT_EQ(entry.source, "bundled");
    EXPECT_EQ(entry.size, static_cast<std::int64_t>(glb.size()));
    // Seeding makes the avatar active but does not count as a use, so last_used_at stays 0 while
    // added_at is set.
    EXPECT_EQ(entry.last_used_at, 0);
    EXPECT_GT(entry.added_at, 0);
    EXPECT_EQ(manifest.active_hash, hash);
    EXPECT_EQ(Library::BytesFor(hash), glb);
    EXPECT_TRUE(
        Logged(fmt::format("[AvatarLibrary] added ReziZizor.vrm ({} bytes) hash={} source=bundled", glb.size(), hash)));
    EXPECT_TRUE(Logged("[AvatarLibrary] bundled ReziZizor seeded"));

    // Checks the raw text as well as the parsed manifest: schema comes first, hash opens the
    // entry, indentation is two spaces and active_hash is the last key. Reordering the fields
    // breaks this test even though the JSON would still parse.
    const std::string text = *engine::Files::ReadBytes(Root() / "library.json");
    EXPECT_TRUE(text.starts_with("{\n  \"schema\": 1,\n  \"entries\": [\n    {\n      \"hash\": \"" + hash));
    EXPECT_NE(text.find("\n  \"active_hash\": \"" + hash + "\"\n}"), std::string::npos);
}

TEST_F(AvatarLibraryTest, ABundledDefaultThatCannotBeUsedIsNotSeeded)
{
    struct Case {
        std::optional<std::string> Bytes;
        std::string_view Warning;
    };
    // One case for each way to fail: no file at all, eight bytes that begin with the GLB magic but
    // are shorter than the 12-byte GLB header, and a file that is long enough but begins with a
    // zip signature.
    const Case cases[] = {
        {std::nullopt, "[AvatarLibrary] bundled ReziZizor seed failed: "},
        {"glTF1234", "[AvatarLibrary] bundled ReziZizor seed: empty/too-small bytes"},
        {"PK\x03\x04 a zip, not a model", "[AvatarLibrary] bundled ReziZizor seed: not a GLB; skipping"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Warning);
        std::filesystem::remove_all(DataDir / "StreamingAssets");
        if (item.Bytes)
            PlaceBundledDefault(*item.Bytes);
        Restart();
        Library::EnsureLoaded();
        // The wait is essential. Right after EnsureLoaded the library is empty in any case, so the
        // checks below would pass before the seed had even been tried.
        ASSERT_TRUE(RunUntil([&] { return Logged(item.Warning); }));
        EXPECT_TRUE(Library::EntriesUnsafe().empty());
        // A failed seed writes no manifest, so the directory looks the same as before and the next
        // start can try again.
        EXPECT_FALSE(std::filesystem::exists(Root() / "library.json"));
        if (!item.Bytes)
            EXPECT_TRUE(
                Logged("(file://" + (DataDir / "StreamingAssets" / "Avatars" / "ReziZizor.vrm").string() + ")"));
    }
}

TEST_F(AvatarLibraryTest, ALibraryTheUserEmptiedIsSeededAgainOnlyAtTheNextStart)
{
    PlaceBundledDefault(engine::AsText(testing_support::MakeGlb("{}")));
    Library::EnsureLoaded();
    ASSERT_TRUE(RunUntil([] { return !Library::ActiveHash().empty(); }));
    Library::Delete(Library::ActiveHash());
    // Gives a second seed time to show up. The log count of 1 then tells "not seeded again" apart
    // from "seeded again and not noticed".
    Step(0.1, 10);
    EXPECT_TRUE(Library::EntriesUnsafe().empty());
    EXPECT_EQ(CountLogged("[AvatarLibrary] bundled ReziZizor seeded"), 1);

    Restart();
    Library::EnsureLoaded();
    ASSERT_TRUE(RunUntil([] { return Library::EntriesUnsafe().size() == 1; }));
}

TEST_F(AvatarLibraryTest, TheSameBytesAreKeptOnceAndAMergeOnlyFillsWhatIsEmpty)
{
    // The upper-case extension is stripped for the display name, giving Robo, while file_name
    // keeps its spelling. The stored file is named by hash with a lower-case .vrm, whatever the
    // avatar was called.
    const auto first = Library::Add(View("robo-bytes"), "Robo.VRM", "", "", "Ann", std::nullopt, "");
    CountChanges();
    EXPECT_EQ(first.display_name, "Robo");
    EXPECT_EQ(first.hash, engine::Sha256Hex(std::string_view("robo-bytes")));
    EXPECT_EQ(*engine::Files::ReadBytes(Root() / "files" / (first.hash + ".vrm")), "robo-bytes");

    // Same bytes mean same hash, so this merges into the first entry. Source and license were
    // empty and get filled; author was already Ann, so Bob is ignored, and the file name stays
    // Robo.VRM. The merge is saved but not announced, hence no change counted.
    const auto merged = Library::Add(View("robo-bytes"), "Other.vrm", "host:u1", "CC0", "Bob", std::nullopt, "");
    EXPECT_EQ(merged.file_name, "Robo.VRM");
    EXPECT_EQ(merged.source, "host:u1");
    EXPECT_EQ(merged.license, "CC0");
    EXPECT_EQ(merged.author, "Ann");
    EXPECT_EQ(Changes, 0);
    EXPECT_EQ(ManifestOnDisk().entries.at(0).license, "CC0");
    EXPECT_EQ(Library::EntriesUnsafe().size(), 1U);
    EXPECT_FALSE(Logged("[AvatarLibrary] added Other.vrm"));

    // An empty file name is accepted and leaves the display name empty; no name is made up from
    // the hash. These bytes are new, so this time the add is announced.
    const auto unnamed = Library::Add(View("other-bytes"), "", "", "", "", std::nullopt, "");
    EXPECT_EQ(unnamed.display_name, "");
    EXPECT_EQ(Changes, 1);

    // Written as try and catch so that the message can be compared too, not just the exception
    // type.
    try {
        Library::Add({}, "Empty.vrm", "", "", "", std::nullopt, "");
        ADD_FAILURE() << "empty bytes were added";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "bytes must be non-empty");
    }
}

TEST_F(AvatarLibraryTest, ThumbnailsAreStoredUnderTheirTypeAndOnlyWhenMissing)
{
    // The type is matched without regard to case when choosing the .jpg extension, yet the entry
    // keeps image/JPEG exactly as it was given.
    const auto jpeg = Library::Add(View("jpeg-avatar"), "J.vrm", "", "", "", View("jpeg-thumb"), "image/JPEG");
    EXPECT_EQ(jpeg.thumb_mime, "image/JPEG");
    EXPECT_TRUE(std::filesystem::exists(Root() / "thumbs" / (jpeg.hash + ".jpg")));
    EXPECT_EQ(Library::ThumbBytesFor(jpeg.hash), engine::Bytes(View("jpeg-thumb").begin(), View("jpeg-thumb").end()));

    // Without a type the picture is written, but the entry still counts as having none.
    const auto untyped = Library::Add(View("untyped-avatar"), "U.vrm", "", "", "", View("pic"), "");
    EXPECT_TRUE(std::filesystem::exists(Root() / "thumbs" / (untyped.hash + ".png")));
    EXPECT_FALSE(Library::ThumbBytesFor(untyped.hash));

    CountChanges();
    // Here an empty type is recorded as image/png, unlike in Add, where it stays empty. Since the
    // entry counted as having no thumbnail, the earlier picture in the same .png file is
    // overwritten.
    Library::AttachThumbnailIfMissing(untyped.hash, View("attached"), "");
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Library::EntriesUnsafe().at(1).thumb_mime, "image/png");
    // None of these may store or announce anything: two entries that already have a thumbnail, a
    // well-formed hash that is not in the library, and an empty hash. The call after the loop does
    // the same with empty bytes.
    for (const auto& [hash, mime] : {std::pair{untyped.hash, "image/webp"},
                                     {jpeg.hash, "image/png"},
                                     {std::string(64, 'a'), "image/png"},
                                     {std::string(), "image/png"}})
        Library::AttachThumbnailIfMissing(hash, View("later"), mime);
    Library::AttachThumbnailIfMissing(untyped.hash, {}, "image/png");
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(*engine::Files::ReadBytes(Root() / "thumbs" / (untyped.hash + ".png")), "attached");
    EXPECT_EQ(ManifestOnDisk().entries.at(1).thumb_mime, "image/png");

    // Thumbnails come from strangers: one past the limit is dropped, and the avatar is still stored.
    const std::string huge(Library::MaxThumbBytes + 1, 'x');
    const auto big = Library::Add(View("big-thumb-avatar"), "B.vrm", "", "", "", View(huge), "image/png");
    EXPECT_EQ(big.thumb_mime, "");
    EXPECT_FALSE(std::filesystem::exists(Root() / "thumbs" / (big.hash + ".png")));
    Library::AttachThumbnailIfMissing(big.hash, View(huge), "image/png");
    EXPECT_FALSE(Library::ThumbBytesFor(big.hash));
    // One line comes from Add and one from AttachThumbnailIfMissing, so both paths enforce the
    // limit and both report it.
    EXPECT_EQ(CountLogged("[AvatarLibrary] thumbnail of " + big.hash + " not stored"), 2);
}

TEST_F(AvatarLibraryTest, WearingFavouringAndDeletingPersistAndAnnounceEachChange)
{
    const std::string a = AddOne("avatar-a");
    const std::string b = Library::Add(View("avatar-b"), "B.vrm", "", "", "", View("thumb"), "image/webp").hash;
    CountChanges();

    // Neither call changes anything: the first hash is unknown, and nothing is being worn that the
    // empty hash could take off.
    Library::SetActiveHash(std::string(64, 'f'));
    Library::SetActiveHash("");
    EXPECT_EQ(Changes, 0);
    // MarkUsed also wears the avatar, and both effects are announced as one change. Wearing b
    // again adds none; switching to a and then to nothing adds two, which makes 3.
    Library::MarkUsed(b);
    EXPECT_EQ(Library::ActiveHash(), b);
    EXPECT_GT(Library::EntriesUnsafe().at(1).last_used_at, 0);
    Library::SetActiveHash(b);
    EXPECT_EQ(Changes, 1);
    Library::SetActiveHash(a);
    Library::SetActiveHash("");
    EXPECT_EQ(Changes, 3);
    EXPECT_EQ(ManifestOnDisk().active_hash, "");

    Library::ToggleFavorite(a);
    EXPECT_TRUE(ManifestOnDisk().entries.at(0).favorited);
    // Puts b back on so that the deletion below must also clear the active hash. The counter is
    // then reset, so the unknown hashes have to leave it at exactly 0.
    Library::MarkUsed(b);
    Changes = 0;
    for (const auto& unknown : {std::string(64, '0'), std::string("nope")}) {
        Library::Delete(unknown);
        Library::ToggleFavorite(unknown);
        Library::MarkUsed(unknown);
    }
    EXPECT_EQ(Changes, 0);

    Library::Delete(b);
    // Removing the entry and taking the avatar off are announced together, once.
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(Library::ActiveHash(), "");
    EXPECT_FALSE(Library::PathFor(b));
    EXPECT_FALSE(std::filesystem::exists(Root() / "thumbs" / (b + ".webp")));
    EXPECT_TRUE(Library::PathFor(a));
    EXPECT_EQ(ManifestOnDisk().entries.size(), 1U);
    EXPECT_TRUE(Logged("[AvatarLibrary] deleted B.vrm hash=" + b));
}

TEST_F(AvatarLibraryTest, ListingPutsFavouritesThenRecentUseThenRecentAdds)
{
    // Repeats one digit 64 times to form a valid hash, so a single character is enough to identify
    // an entry in the checks below.
    const auto entry = [](std::string_view hashDigit, std::string_view name, int added, int used, bool favourite) {
        return fmt::format(R"({{"hash":"{}","file_name":"{}","added_at":{},"last_used_at":{},"favorited":{}}})",
                           std::string(64, hashDigit[0]), name, added, used, favourite);
    };
    WriteManifest("{\"schema\":3,\"entries\":[" + entry("1", "old.vrm", 100, 0, false) + ","
                  + entry("2", "fav.vrm", 50, 0, true) + "," + entry("3", "used.vrm", 10, 500, false) + ","
                  + entry("4", "twin.vrm", 200, 0, false) + "," + entry("5", "twin.vrm", 300, 0, false) + ","
                  + entry("6", "pair.vrm", 200, 0, false) + "," + entry("7", "pair.vrm", 900, 400, false) + ","
                  + entry("8", "tie.vrm", 5, 0, false) + "," + entry("9", "tie.vrm", 5, 0, false) + "]}");

    // Nothing calls EnsureLoaded here, so ListedSorted has to load the manifest itself. Expected
    // order: 2 is the favourite, 3 and 7 were used at 500 and 400, then the unused ones by time
    // added: 5 at 300, 4 and 6 at 200, 1 at 100, and finally 8 and 9 at 5.
    std::string order;
    for (const auto& listed : Library::ListedSorted())
        order += listed.hash[0];
    ASSERT_EQ(order.size(), 9U);
    EXPECT_EQ(order.substr(0, 4), "2375");
    EXPECT_TRUE(order.substr(4, 2) == "46" || order.substr(4, 2) == "64") << order; // equal on every key
    EXPECT_EQ(order[6], '1');

    // The same preference settles a shared file name: 5 was added after 4, and 7 was used while 6
    // was not. 8 and 9 are equal on every key, so the earlier one in the manifest wins.
    const std::pair<std::string_view, char> finds[] = {{"twin.vrm", '5'}, {"pair.vrm", '7'}, {"tie.vrm", '8'}};
    for (const auto& [name, digit] : finds)
        EXPECT_EQ(Library::FindByFileName(name)->hash[0], digit) << name;
    EXPECT_FALSE(Library::FindByFileName(""));
    EXPECT_FALSE(Library::FindByFileName("TWIN.vrm"));

    Library::ToggleFavorite(std::string(64, '1'));
    // The toggle rewrites the file, and the schema number that was read must survive it instead of
    // falling back to 1.
    EXPECT_EQ(ManifestOnDisk().schema, 3);
}

TEST_F(AvatarLibraryTest, AnUnreadableManifestStartsFreshAndIsReplacedByTheNextWrite)
{
    struct Case {
        std::string_view Text;
        bool Warned;
    };
    // Broken syntax and a wrongly typed field are both warned about. Blank text and a JSON null
    // count as an empty manifest and pass silently.
    const Case cases[] = {{"{ not json", true}, {R"({"entries":"many"})", true}, {"  \n", false}, {"null", false}};
    for (const auto& item : cases) {
        SCOPED_TRACE(item.Text);
        WriteManifest(item.Text);
        Restart();
        Library::EnsureLoaded();
        EXPECT_TRUE(Library::EntriesUnsafe().empty());
        EXPECT_EQ(Logged("[AvatarLibrary] ReadManifestFromDisk: "), item.Warned);
        EXPECT_EQ(Logged("; starting fresh"), item.Warned);
        // Loading leaves the unreadable file untouched, so its contents can still be recovered
        // until something is added or changed.
        EXPECT_EQ(*engine::Files::ReadText(Root() / "library.json"), item.Text);
    }
    AddOne();
    EXPECT_EQ(ManifestOnDisk().entries.size(), 1U);
    EXPECT_EQ(ManifestOnDisk().schema, 1);
}

TEST_F(AvatarLibraryTest, TheLegacyPoolIsRemovedWithoutFollowingALink)
{
    const auto outside = DataDir / "elsewhere";
    ASSERT_FALSE(engine::Files::WriteAtomic(outside / "keep.txt", "mine"));
    ASSERT_FALSE(engine::Files::WriteAtomic(DataDir / "avatars_pool" / "old.vrm", "old"));
    Library::EnsureLoaded();
    EXPECT_FALSE(std::filesystem::exists(DataDir / "avatars_pool"));
    EXPECT_TRUE(Logged("[AvatarLibrary] removed legacy avatars_pool/ directory (pre-library cache)"));

    std::filesystem::create_directory_symlink(outside, DataDir / "avatars_pool");
    Restart();
    Library::EnsureLoaded();
    // Plain exists follows links, so it would also return false for a link left behind with its
    // target gone. symlink_status looks at the link itself.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(DataDir / "avatars_pool")));
    EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
}

TEST_F(AvatarLibraryTest, AHashFromAStrangerNeverNamesAFileOutsideTheLibrary)
{
    const std::string stored = AddOne();
    // A valid hash is exactly 64 lower-case hex digits. The entry ending in a slash has the right
    // length, so checking the length alone would let it through.
    const std::string invalid[] = {
        "", "../../victim", std::string(64, 'A'), std::string(63, 'a'), stored.substr(0, 63) + "/", stored + ".vrm"};
    for (const auto& hash : invalid) {
        EXPECT_FALSE(Library::IsValidHash(hash)) << hash;
        EXPECT_FALSE(Library::PathFor(hash)) << hash;
        EXPECT_FALSE(Library::BytesFor(hash)) << hash;
    }
    EXPECT_TRUE(Library::IsValidHash(stored));
    EXPECT_EQ(Library::BytesFor(stored), engine::Bytes(View("avatar-one").begin(), View("avatar-one").end()));

    // A manifest edited by hand may name anything; deleting its entry still touches no file outside.
    ASSERT_FALSE(engine::Files::WriteAtomic(DataDir / "victim.vrm", "precious"));
    // Both files sit exactly where the hash would lead if it were joined unchecked: from
    // avatars/files or avatars/thumbs, two steps up is the data directory, and the extension is
    // added after victim.
    ASSERT_FALSE(engine::Files::WriteAtomic(DataDir / "victim.png", "precious"));
    WriteManifest(R"({"entries":[{"hash":"../../victim","thumb_mime":"image/png"}],"active_hash":"../../victim"})");
    // AddOne has already loaded the library, so the hand-written manifest is read only after a
    // restart.
    Restart();
    EXPECT_FALSE(Library::ThumbBytesFor("../../victim"));
    Library::AttachThumbnailIfMissing("../../victim", View("x"), "image/png");
    Library::Delete("../../victim");
    // The entry itself does go away, so a bad hash cannot stay stuck in the list.
    EXPECT_TRUE(Library::EntriesUnsafe().empty());
    EXPECT_EQ(*engine::Files::ReadBytes(DataDir / "victim.vrm"), "precious");
    EXPECT_EQ(*engine::Files::ReadBytes(DataDir / "victim.png"), "precious");
}

} // namespace
