#pragma once

#include "Core/Bytes.h"
#include "Core/Event.h"
#include "Core/Json.h"
#include "Core/Task.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quamel {

/// The device's own store of VRM avatars, under the data directory's "avatars": each avatar once, keyed by the
/// SHA-256 of its bytes ("files/<hash>.vrm"), with an optional thumbnail ("thumbs/<hash>.<ext>") and a record in
/// "library.json", which also keeps the avatar worn now, favourites and when each was last used. Every file, the
/// manifest included, is replaced in one step, so a crash at any moment leaves each earlier avatar whole.
///
/// Loaded on first use; an empty library is seeded with the packaged default avatar. Hashes that callers pass in
/// come from peers as often as not: anything but 64 lower-case hex digits names no file. Main thread only.
class AvatarLibrary {
public:
    static constexpr std::string_view BundledDefaultFileName = "ReziZizor.vrm";
    /// A larger thumbnail is not stored: it comes from strangers and is only ever shown as a small tile.
    static constexpr std::size_t MaxThumbBytes = 8 * 1024 * 1024;

    struct Entry {
        std::string hash;
        std::string file_name;
        std::string display_name;
        std::int64_t size = 0;
        /// "" when the entry has no thumbnail.
        std::string thumb_mime;
        /// "bundled", "catalogue:" + catalogue id, "host" or "host:" + the host's user id.
        std::string source;
        std::string license;
        std::string author;
        /// Unix milliseconds, UTC.
        std::int64_t added_at = 0;
        /// Unix milliseconds, UTC; 0 when never used.
        std::int64_t last_used_at = 0;
        bool favorited = false;
        ENGINE_RECORD(Entry, hash, file_name, display_name, size, thumb_mime, source, license, author, added_at,
                      last_used_at, favorited)
    };

    struct Manifest {
        std::int32_t schema = 1;
        std::vector<Entry> entries;
        std::string active_hash;
        ENGINE_RECORD(Manifest, schema, entries, active_hash)
    };

    static void EnsureLoaded();

    /// Stores the avatar, or fills the empty source, licence, author and thumbnail of the entry that holds the
    /// same bytes. Throws `std::invalid_argument` for empty bytes and `std::runtime_error` when the avatar or its
    /// thumbnail cannot be written; the entry is then not added.
    static Entry Add(engine::ByteView bytes, std::string_view fileName, std::string_view source,
                     std::string_view license, std::string_view author, std::optional<engine::ByteView> thumbBytes,
                     std::string_view thumbMime);
    /// Removes the entry, its avatar and its thumbnails; the worn avatar is then none.
    static void Delete(std::string_view hash);
    static void ToggleFavorite(std::string_view hash);
    /// Wears the avatar from now on and stamps its last use.
    static void MarkUsed(std::string_view hash);
    static void AttachThumbnailIfMissing(std::string_view hash, engine::ByteView thumbBytes, std::string_view mime);

    /// Favourites first, then the most recently used, then the most recently added.
    static std::vector<Entry> ListedSorted();
    /// Of the entries with exactly this file name, the one used last, else added last, else first in the list.
    static std::optional<Entry> FindByFileName(std::string_view fileName);
    /// The live list, in the order added; read it at once and never keep it across a change.
    static const std::vector<Entry>& EntriesUnsafe();

    /// The stored avatar file, when there is one; the manifest is not consulted.
    static std::optional<std::filesystem::path> PathFor(std::string_view hash);
    static std::optional<engine::Bytes> BytesFor(std::string_view hash);
    static std::optional<engine::Bytes> ThumbBytesFor(std::string_view hash);

    /// "" when none is worn.
    static std::string ActiveHash();
    /// Ignores the current value and a hash that no entry has; "" clears it.
    static void SetActiveHash(std::string_view hash);

    /// Raised after the first load and after every change but a merge, inside the call that made it.
    static engine::Event<>& OnChanged();

    /// The packaged default avatar in the streaming assets, as a file:// URL.
    static std::string BundledDefaultUrl();
    /// The same file as a path.
    static std::filesystem::path BundledDefaultPath();

    static std::filesystem::path RootFolder();
    /// "library.json" in the root.
    static std::filesystem::path ManifestFile();
    /// 64 lower-case hex digits, the only form that is ever made into a file name.
    static bool IsValidHash(std::string_view hash);
    /// "png", "jpg" or "webp" for a thumbnail's MIME type; "png" for anything else.
    static std::string_view ThumbExtensionFor(std::string_view mime);
    /// The file name less a trailing ".vrm" in any case.
    static std::string DisplayNameOf(std::string_view fileName);

private:
    struct State {
        Manifest Library;
        bool Loaded = false;
        engine::Event<> Changed;
    };
    static State& Data();

    static constexpr std::size_t MinGlbBytes = 12;
    static constexpr std::string_view GlbMagic = "glTF";
    /// The thumbnail extensions that `Delete` sweeps, "jpeg" among them for files of older versions.
    static constexpr std::string_view ThumbExtensions[] = {"png", "jpg", "jpeg", "webp"};

    /// Only for a valid hash.
    static std::filesystem::path AvatarFile(std::string_view hash);
    static std::filesystem::path ThumbFile(std::string_view hash, std::string_view extension);

    static engine::Task<> SeedBundledDefault();
    static void PersistManifest();
    static void EnsureDirs();
    static Entry* Find(std::string_view hash);
};

} // namespace quamel
