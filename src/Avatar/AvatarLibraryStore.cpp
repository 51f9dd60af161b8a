#include "Avatar/AvatarLibrary.h"

#include "Core/Files.h"
#include "Core/Hash.h"
#include "Core/Log.h"

#include <chrono>
#include <stdexcept>
#include <system_error>

namespace quamel {

namespace {

std::int64_t NowUnixMilliseconds()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
}

/// Fills an empty field from a non-empty value; true when it did.
bool FillIfEmpty(std::string& field, std::string_view value)
{
    if (!field.empty() || value.empty())
        return false;
    field = value;
    return true;
}

/// The thumbnail when one was given that may be stored; a larger one is dropped with a warning.
std::optional<engine::ByteView> StorableThumbnail(std::string_view hash, std::optional<engine::ByteView> bytes)
{
    if (!bytes || bytes->empty())
        return std::nullopt;
    if (bytes->size() > AvatarLibrary::MaxThumbBytes) {
        engine::Log::Warning("[AvatarLibrary] thumbnail of {} not stored: {} bytes is over the limit of {}", hash,
                             bytes->size(), AvatarLibrary::MaxThumbBytes);
        return std::nullopt;
    }
    return bytes;
}

void ThrowIfFailed(const std::optional<std::string>& error)
{
    if (error)
        throw std::runtime_error(*error);
}

} // namespace

AvatarLibrary::Entry AvatarLibrary::Add(engine::ByteView bytes, std::string_view fileName, std::string_view source,
                                        std::string_view license, std::string_view author,
                                        std::optional<engine::ByteView> thumbBytes, std::string_view thumbMime)
{
    if (bytes.empty())
        throw std::invalid_argument("bytes must be non-empty");
    EnsureLoaded();
    EnsureDirs();

    const std::string hash = engine::Sha256Hex(bytes);
    const std::filesystem::path file = AvatarFile(hash);
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        ThrowIfFailed(engine::Files::WriteAtomic(file, engine::AsText(bytes)));
    const auto thumbnail = StorableThumbnail(hash, thumbBytes);
    const auto thumbFile = ThumbFile(hash, ThumbExtensionFor(thumbMime));

    if (Entry* existing = Find(hash)) {
        bool filled = FillIfEmpty(existing->source, source);
        filled = FillIfEmpty(existing->license, license) || filled;
        filled = FillIfEmpty(existing->author, author) || filled;
        if (thumbnail && existing->thumb_mime.empty()) {
            ThrowIfFailed(engine::Files::WriteAtomic(thumbFile, engine::AsText(*thumbnail)));
            existing->thumb_mime = thumbMime;
            filled = true;
        }
        // A merge is quiet: it raises nothing and logs nothing.
        if (filled)
            PersistManifest();
        return *existing;
    }

    Entry entry;
    entry.hash = hash;
    entry.file_name = fileName;
    entry.display_name = DisplayNameOf(fileName);
    entry.size = static_cast<std::int64_t>(bytes.size());
    entry.thumb_mime = thumbnail ? std::string(thumbMime) : std::string();
    entry.source = source;
    entry.license = license;
    entry.author = author;
    entry.added_at = NowUnixMilliseconds();
    if (thumbnail)
        ThrowIfFailed(engine::Files::WriteAtomic(thumbFile, engine::AsText(*thumbnail)));

    Data().Library.entries.push_back(entry);
    PersistManifest();
    Data().Changed.Raise();
    engine::Log::Info("[AvatarLibrary] added {} ({} bytes) hash={} source={}", entry.file_name, entry.size, hash,
                      entry.source);
    return entry;
}

void AvatarLibrary::Delete(std::string_view hash)
{
    EnsureLoaded();
    const Entry* found = Find(hash);
    if (!found)
        return;
    const Entry entry = *found;

    // A hash that is not one never becomes a path, whatever the manifest on disk says.
    if (IsValidHash(entry.hash)) {
        const std::filesystem::path file = AvatarFile(entry.hash);
        std::error_code error;
        if (std::filesystem::exists(file, error) && !std::filesystem::remove(file, error))
            engine::Log::Warning("[AvatarLibrary] failed to delete {}: {}", file.string(), error.message());
        for (const std::string_view extension : ThumbExtensions) {
            std::error_code ignored;
            std::filesystem::remove(ThumbFile(entry.hash, extension), ignored);
        }
    }

    auto& entries = Data().Library.entries;
    std::erase_if(entries, [&](const Entry& item) { return item.hash == entry.hash; });
    if (Data().Library.active_hash == entry.hash)
        Data().Library.active_hash.clear();
    PersistManifest();
    Data().Changed.Raise();
    engine::Log::Info("[AvatarLibrary] deleted {} hash={}", entry.file_name, entry.hash);
}

void AvatarLibrary::ToggleFavorite(std::string_view hash)
{
    EnsureLoaded();
    Entry* entry = Find(hash);
    if (!entry)
        return;
    entry->favorited = !entry->favorited;
    PersistManifest();
    Data().Changed.Raise();
}

void AvatarLibrary::MarkUsed(std::string_view hash)
{
    EnsureLoaded();
    Entry* entry = Find(hash);
    if (!entry)
        return;
    entry->last_used_at = NowUnixMilliseconds();
    Data().Library.active_hash = entry->hash;
    PersistManifest();
    Data().Changed.Raise();
}

void AvatarLibrary::AttachThumbnailIfMissing(std::string_view hash, engine::ByteView thumbBytes, std::string_view mime)
{
    if (thumbBytes.empty() || hash.empty())
        return;
    EnsureLoaded();
    Entry* entry = Find(hash);
    if (!entry || !entry->thumb_mime.empty() || !IsValidHash(entry->hash))
        return;
    const auto thumbnail = StorableThumbnail(hash, thumbBytes);
    if (!thumbnail)
        return;

    EnsureDirs();
    if (const auto error =
            engine::Files::WriteAtomic(ThumbFile(hash, ThumbExtensionFor(mime)), engine::AsText(*thumbnail))) {
        engine::Log::Warning("[AvatarLibrary] AttachThumbnailIfMissing write {}: {}", hash, *error);
        return;
    }
    entry->thumb_mime = mime.empty() ? std::string("image/png") : std::string(mime);
    PersistManifest();
    Data().Changed.Raise();
}

void AvatarLibrary::SetActiveHash(std::string_view hash)
{
    EnsureLoaded();
    Manifest& library = Data().Library;
    if (library.active_hash == hash || (!hash.empty() && !Find(hash)))
        return;
    library.active_hash = hash;
    PersistManifest();
    Data().Changed.Raise();
}

void AvatarLibrary::PersistManifest()
{
    EnsureDirs();
    // Kept in memory when it fails; the next change that persists writes it.
    if (const auto error = engine::Files::WriteAtomic(ManifestFile(), engine::json::WriteIndented(Data().Library)))
        engine::Log::Warning("[AvatarLibrary] PersistManifest failed: {}", *error);
}

void AvatarLibrary::EnsureDirs()
{
    for (const std::filesystem::path& folder : {RootFolder(), RootFolder() / "files", RootFolder() / "thumbs"}) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            engine::Log::Warning("[AvatarLibrary] EnsureDirs failed: {}", error.message());
            return;
        }
    }
}

} // namespace quamel
