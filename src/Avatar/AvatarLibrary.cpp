#include "Avatar/AvatarLibrary.h"

#include "Avatar/CoroutineRunner.h"
#include "Core/Context.h"
#include "Core/Files.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Net/Http.h"
#include "Scene/Engine.h"

#include <algorithm>
#include <system_error>

namespace quamel {

namespace {

constexpr std::string_view LegacyPoolFolder = "avatars_pool";
constexpr std::string_view BundledAssetPath = "Avatars/ReziZizor.vrm";

AvatarLibrary::Manifest FreshManifest()
{
    return {};
}

AvatarLibrary::Manifest ReadManifestFromDisk()
{
    const std::filesystem::path path = AvatarLibrary::ManifestFile();
    std::error_code missing;
    if (!std::filesystem::exists(path, missing))
        return FreshManifest();
    try {
        const auto text = engine::Files::ReadText(path);
        if (!text)
            throw std::runtime_error(fmt::format("cannot read {}", path.string()));
        if (engine::IsBlank(*text))
            return FreshManifest();
        auto manifest = engine::json::Read<AvatarLibrary::Manifest>(*text);
        return manifest ? std::move(*manifest) : FreshManifest();
    } catch (const std::exception& error) {
        // The unreadable file stays until the next write replaces it.
        engine::Log::Warning("[AvatarLibrary] ReadManifestFromDisk: {}; starting fresh", error.what());
        return FreshManifest();
    }
}

void RemoveLegacyPool()
{
    const std::filesystem::path legacy = engine::Application::PersistentDataPath() / LegacyPoolFolder;
    std::error_code error;
    // The link's own status: a link left there is removed, never what it points at.
    if (!std::filesystem::exists(std::filesystem::symlink_status(legacy, error)))
        return;
    std::filesystem::remove_all(legacy, error);
    if (error) {
        engine::Log::Warning("[AvatarLibrary] avatars_pool cleanup: {}", error.message());
        return;
    }
    engine::Log::Info("[AvatarLibrary] removed legacy avatars_pool/ directory (pre-library cache)");
}

bool ComesFirst(const AvatarLibrary::Entry& a, const AvatarLibrary::Entry& b)
{
    if (a.favorited != b.favorited)
        return a.favorited;
    if (a.last_used_at != b.last_used_at)
        return a.last_used_at > b.last_used_at;
    return a.added_at > b.added_at;
}

} // namespace

std::filesystem::path AvatarLibrary::BundledDefaultPath()
{
    return engine::Application::StreamingAssetsPath() / BundledAssetPath;
}

// Each path segment is encoded, so that any folder name reads back as itself.
std::string AvatarLibrary::BundledDefaultUrl()
{
    const std::string path = engine::ReplaceAll(BundledDefaultPath().string(), "\\", "/");
    std::string url = "file://";
    for (const auto& segment : engine::Split(path, '/', engine::SplitOptions::DropEmpty))
        url += "/" + engine::PercentEncodePathSegment(segment);
    return url;
}

AvatarLibrary::State& AvatarLibrary::Data()
{
    return engine::Context::Current().Slot<State>();
}

std::filesystem::path AvatarLibrary::RootFolder()
{
    return engine::Application::PersistentDataPath() / "avatars";
}

std::filesystem::path AvatarLibrary::ManifestFile()
{
    return RootFolder() / "library.json";
}

std::filesystem::path AvatarLibrary::AvatarFile(std::string_view hash)
{
    return RootFolder() / "files" / (std::string(hash) + ".vrm");
}

std::filesystem::path AvatarLibrary::ThumbFile(std::string_view hash, std::string_view extension)
{
    return RootFolder() / "thumbs" / fmt::format("{}.{}", hash, extension);
}

void AvatarLibrary::EnsureLoaded()
{
    State& state = Data();
    if (state.Loaded)
        return;
    // Set first, so that a call made while loading sees a loaded library.
    state.Loaded = true;
    state.Library = ReadManifestFromDisk();
    RemoveLegacyPool();
    if (state.Library.entries.empty())
        CoroutineRunner::Run(SeedBundledDefault());
    state.Changed.Raise();
}

engine::Task<> AvatarLibrary::SeedBundledDefault()
{
    const std::string location = BundledDefaultUrl();
    engine::HttpRequest request;
    request.Url = location;
    request.TimeoutSeconds = 0;
    const engine::HttpResponse response = co_await engine::Http::Fetch(std::move(request));
    if (!response.Succeeded()) {
        engine::Log::Warning("[AvatarLibrary] bundled ReziZizor seed failed: {} ({})", response.Error, location);
        co_return;
    }
    if (response.Body.size() < MinGlbBytes) {
        engine::Log::Warning("[AvatarLibrary] bundled ReziZizor seed: empty/too-small bytes");
        co_return;
    }
    if (!response.Body.starts_with(GlbMagic)) {
        engine::Log::Warning("[AvatarLibrary] bundled ReziZizor seed: not a GLB; skipping");
        co_return;
    }
    try {
        const Entry entry =
            Add(engine::AsBytes(response.Body), BundledDefaultFileName, "bundled", "", "", std::nullopt, "");
        if (ActiveHash().empty())
            SetActiveHash(entry.hash);
    } catch (const std::exception& error) {
        engine::Log::Warning("[AvatarLibrary] bundled ReziZizor seed failed: {} ({})", error.what(), location);
        co_return;
    }
    engine::Log::Info("[AvatarLibrary] bundled ReziZizor seeded");
}

AvatarLibrary::Entry* AvatarLibrary::Find(std::string_view hash)
{
    auto& entries = Data().Library.entries;
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) { return entry.hash == hash; });
    return found == entries.end() ? nullptr : &*found;
}

std::vector<AvatarLibrary::Entry> AvatarLibrary::ListedSorted()
{
    EnsureLoaded();
    std::vector<Entry> sorted = Data().Library.entries;
    std::sort(sorted.begin(), sorted.end(), ComesFirst);
    return sorted;
}

std::optional<AvatarLibrary::Entry> AvatarLibrary::FindByFileName(std::string_view fileName)
{
    if (fileName.empty())
        return std::nullopt;
    EnsureLoaded();
    const Entry* best = nullptr;
    for (const Entry& entry : Data().Library.entries) {
        if (entry.file_name != fileName)
            continue;
        const bool newer = !best || entry.last_used_at > best->last_used_at
                           || (entry.last_used_at == best->last_used_at && entry.added_at > best->added_at);
        if (newer)
            best = &entry;
    }
    return best ? std::optional<Entry>(*best) : std::nullopt;
}

const std::vector<AvatarLibrary::Entry>& AvatarLibrary::EntriesUnsafe()
{
    EnsureLoaded();
    return Data().Library.entries;
}

std::optional<std::filesystem::path> AvatarLibrary::PathFor(std::string_view hash)
{
    if (!IsValidHash(hash))
        return std::nullopt;
    std::filesystem::path path = AvatarFile(hash);
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

std::optional<engine::Bytes> AvatarLibrary::BytesFor(std::string_view hash)
{
    const auto path = PathFor(hash);
    if (!path)
        return std::nullopt;
    const auto bytes = engine::Files::ReadBytes(*path);
    if (!bytes) {
        engine::Log::Warning("[AvatarLibrary] BytesFor read {}: {}", path->string(), "the file cannot be read");
        return std::nullopt;
    }
    return engine::Bytes(bytes->begin(), bytes->end());
}

std::optional<engine::Bytes> AvatarLibrary::ThumbBytesFor(std::string_view hash)
{
    EnsureLoaded();
    const Entry* entry = Find(hash);
    if (!entry || entry->thumb_mime.empty() || !IsValidHash(entry->hash))
        return std::nullopt;
    const std::filesystem::path path = ThumbFile(entry->hash, ThumbExtensionFor(entry->thumb_mime));
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return std::nullopt;
    const auto bytes = engine::Files::ReadBytes(path);
    if (!bytes) {
        engine::Log::Warning("[AvatarLibrary] ThumbBytesFor {}: {}", path.string(), "the file cannot be read");
        return std::nullopt;
    }
    return engine::Bytes(bytes->begin(), bytes->end());
}

std::string AvatarLibrary::ActiveHash()
{
    EnsureLoaded();
    return Data().Library.active_hash;
}

engine::Event<>& AvatarLibrary::OnChanged()
{
    return Data().Changed;
}

bool AvatarLibrary::IsValidHash(std::string_view hash)
{
    constexpr std::size_t digits = 64;
    return hash.size() == digits && std::all_of(hash.begin(), hash.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::string_view AvatarLibrary::ThumbExtensionFor(std::string_view mime)
{
    const std::string lower = engine::ToLowerAscii(mime);
    if (lower == "image/jpeg" || lower == "image/jpg")
        return "jpg";
    if (lower == "image/webp")
        return "webp";
    return "png";
}

std::string AvatarLibrary::DisplayNameOf(std::string_view fileName)
{
    constexpr std::string_view extension = ".vrm";
    if (fileName.size() >= extension.size()
        && engine::ToLowerAscii(fileName.substr(fileName.size() - extension.size())) == extension)
        fileName.remove_suffix(extension.size());
    return std::string(fileName);
}

} // namespace quamel
