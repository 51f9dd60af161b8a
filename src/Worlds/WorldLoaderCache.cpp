/*
 * Manages the cache of extracted worlds on disk, one folder for each key. PathsFor checks the key
 * and makes the folder, and ExtractIntoCache fills it and writes the marker last, so the marker
 * vouches for a finished extraction. Its last-write time also records when the folder was last
 * used, and the sweep ranks folders by that time. Failures while stamping, evicting or cleaning up
 * are logged and do not stop a load, while a failed extraction throws to its caller.
 */
#include "Worlds/WorldLoader.h"

#include "Core/FileUrls.h"
#include "Core/Files.h"
#include "Core/Log.h"
#include "Core/Zip.h"
#include "InRoom/Session/WorldFetchSync.h"
#include "Scene/Engine.h"
#include "SelfAudit/UtcStamp.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace quamel {

namespace fs = std::filesystem;

namespace {

// Holds the time as read once, so the sort compares fixed values and not a disk that may change
// meanwhile.
struct CacheFolder {
    fs::path Path;
    fs::file_time_type LastUsedUtc;
};

/// The marker's last-write time; a folder without one sorts after every folder that has one.
fs::file_time_type LastUsedUtc(const fs::path& folder)
{
    std::error_code error;
    const fs::file_time_type stamped = fs::last_write_time(folder / WorldLoader::MarkerFileName, error);
    return error ? fs::file_time_type::min() : stamped;
}

std::vector<CacheFolder> CacheFoldersByLastUse(const fs::path& rootDir)
{
    std::vector<CacheFolder> folders;
    // The directory test follows links, so links are ruled out separately and never become
    // candidates for eviction.
    for (const fs::directory_entry& entry : fs::directory_iterator(rootDir))
        if (entry.is_directory() && !entry.is_symlink())
            folders.push_back({entry.path(), LastUsedUtc(entry.path())});
    // Most recently used first; the sweep removes from the tail.
    std::ranges::sort(folders, std::ranges::greater{}, &CacheFolder::LastUsedUtc);
    return folders;
}

// Asks the file system, so two spellings of one folder match. A comparison that fails counts as
// different.
bool SameFolder(const fs::path& a, const fs::path& b)
{
    std::error_code error;
    const bool same = fs::equivalent(a, b, error);
    return !error && same;
}

// A folder that cannot be removed is logged, and the sweep goes on to the next.
void EvictFolder(const fs::path& folder)
{
    std::error_code error;
    fs::remove_all(folder, error);
    if (error) {
        engine::Log::Warning("[WorldLoader] cache LRU: failed to evict '{}': {}", folder.string(), error.message());
        return;
    }
    engine::Log::Info("[WorldLoader] cache LRU: evicted '{}' (keeping the {} most recent extracts).",
                      folder.filename().string(), WorldLoader::MaxCachedWorldExtracts);
}

} // namespace

// An extraction that broke off may leave a scene and a manifest but no marker, so all three are
// required. A file that cannot be examined counts as missing.
bool WorldLoader::CachePaths::Complete() const
{
    std::error_code error;
    return fs::is_regular_file(Marker, error) && fs::is_regular_file(Scene, error)
           && fs::is_regular_file(Manifest, error);
}

bool WorldLoader::IsSingleFolderName(std::string_view key)
{
    // The length is spelled out because the literal contains a NUL; without it the set would end
    // after the two slashes.
    return !key.empty() && key != "." && key != ".."
           && key.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<WorldLoader::CachePaths> WorldLoader::PathsFor(const std::optional<std::string>& contentHash) const
{
    // Only an absent hash becomes "default"; one that is present but empty is refused.
    const std::string key = contentHash.value_or(DefaultCacheKey);
    if (!IsSingleFolderName(key) || !IsSingleFolderName(CacheDirName)) {
        engine::Log::Warning("[WorldLoader] refusing the cache key: it must name one folder, without a slash, a "
                             "backslash or a NUL, and not be empty, \".\" or \"..\".");
        return std::nullopt;
    }
    const fs::path folder = engine::Application::PersistentDataPath() / CacheDirName / key;
    std::error_code error;
    fs::create_directories(folder, error);
    if (error || !fs::is_directory(folder)) {
        engine::Log::Warning("[WorldLoader] cannot make the cache folder '{}': {}", key,
                             error ? error.message() : "a file stands in its place");
        return std::nullopt;
    }
    return CachePaths{
        .Folder = folder,
        .Archive = folder / ArchiveFileName,
        .Marker = folder / MarkerFileName,
        .Scene = folder / SceneFileName,
        .Manifest = folder / ManifestFileName,
    };
}

void WorldLoader::ExtractIntoCache(const CachePaths& paths)
{
    // Removing the old marker along with the other files keeps a broken extraction from passing as
    // complete. The archive is spared because it is about to be read, and subfolders stay.
    for (const fs::directory_entry& entry : fs::directory_iterator(paths.Folder))
        if (!entry.is_directory() && entry.path() != paths.Archive)
            fs::remove(entry.path());
    // The marker's name is skipped so that an archive holding such a file cannot declare the
    // folder complete before the extraction ends.
    engine::Zip::Extract(paths.Archive, paths.Folder, {.Limits = {}, .Skip = {MarkerFileName}});
    if (const auto error = engine::Files::WriteAtomic(paths.Marker, UtcStamp::RoundTrip(UtcStamp::Now())))
        throw std::runtime_error(*error);
}

void WorldLoader::StampLastUse(const CachePaths& paths)
{
    std::error_code error;
    // Changes only the file's time; the content still tells when the archive was extracted.
    fs::last_write_time(paths.Marker, fs::file_time_type::clock::now(), error);
    if (error)
        engine::Log::Warning("[WorldLoader] cache LRU stamp failed: {}", error.message());
}

void WorldLoader::EvictStaleWorldCaches(const fs::path& rootDir, const fs::path& keepDir)
{
    try {
        if (!fs::is_directory(rootDir))
            return;
        const std::vector<CacheFolder> folders = CacheFoldersByLastUse(rootDir);
        if (folders.size() <= static_cast<std::size_t>(MaxCachedWorldExtracts))
            return;
        // With 8 folders and a limit of 6, those at positions 6 and 7 go. If one of them is
        // `keepDir` it stays, and 7 folders remain.
        for (std::size_t i = MaxCachedWorldExtracts; i < folders.size(); ++i)
            if (!SameFolder(folders[i].Path, keepDir))
                EvictFolder(folders[i].Path);
    } catch (const std::exception& error) {
        engine::Log::Warning("[WorldLoader] cache LRU sweep failed: {}", error.what());
    }
}

void WorldLoader::TryDeleteDcStagingCopy(const std::string& localPath)
{
    // By now the world is in the cache, so a copy that cannot be deleted costs only a warning.
    try {
        if (localPath.empty() || !fs::is_regular_file(localPath))
            return;
        // The desktop preview file lives outside the staging folder and is the developer's own.
        if (!engine::IsInsideFolder(localPath, WorldFetchSync::StagingDir()))
            return;
        fs::remove(localPath);
        engine::Log::Info("[WorldLoader] deleted DC staging copy '{}' after extract.",
                          fs::path(localPath).filename().string());
    } catch (const std::exception& error) {
        engine::Log::Warning("[WorldLoader] staging cleanup failed: {}", error.what());
    }
}

} // namespace quamel
