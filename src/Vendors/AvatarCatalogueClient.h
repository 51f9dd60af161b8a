#pragma once

#include "Core/Bytes.h"
#include "Core/Json.h"
#include "Core/Task.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Texture;
} // namespace engine

namespace quamel {

/// The public catalogue of free VRM avatars: static JSON files over HTTPS that list avatars by project, each with a
/// thumbnail and a model file. The whole catalogue is fetched once per process (every project at once), merged and
/// shuffled once, and kept; thumbnails and models are fetched on request. Only HTTPS URLs on the allow-listed hosts
/// are fetched, redirects included: every hop is checked before it is taken. Replies over their size limit fail as
/// they arrive. Main thread; every task resumes there and fails with a message that is ready to show.
class AvatarCatalogueClient {
public:
    static constexpr std::string_view USER_AGENT = "Mozilla/5.0 (compatible; QUAMEL-quest/1.0)";
    static constexpr std::int64_t MAX_TEXT_BYTES = 2LL * 1024 * 1024;
    static constexpr std::int64_t MAX_IMAGE_BYTES = 8LL * 1024 * 1024;
    static constexpr std::int64_t MAX_AVATAR_BYTES = 100LL * 1024 * 1024;

    /// An element of "projects.json".
    struct Project {
        std::string name;
        std::string license;
        /// Relative to the catalogue's base URL.
        std::string avatar_data_file;
        ENGINE_RECORD(Project, name, license, avatar_data_file)
    };

    /// An avatar as the catalogue publishes it; the many further keys of its records are not read.
    struct RawEntry {
        /// Absent and empty differ: only an absent id is replaced by the name.
        std::optional<std::string> id;
        std::string name;
        std::string description;
        std::string thumbnail_url;
        std::string model_file_url;
        /// Never read (every entry counts as public), so any JSON type is taken.
        engine::json::Value is_public;
        std::string format;
        std::string author;
        ENGINE_RECORD(RawEntry, id, name, description, thumbnail_url, model_file_url, is_public, format, author)
    };

    /// An avatar as the menus show it. `id` may hold "/", so it is never a file name as it stands.
    struct Entry {
        std::string id;
        std::string name;
        std::string description;
        std::string thumbnail_url;
        std::string model_file_url;
        std::string projectName;
        std::string license;
        std::string author;
        bool is_public = true;
        std::string format;
        ENGINE_RECORD(Entry, id, name, description, thumbnail_url, model_file_url, projectName, license, author,
                      is_public, format)
    };

    struct ProjectsWrap {
        std::vector<Project> items;
        ENGINE_RECORD(ProjectsWrap, items)
    };
    struct AvatarsWrap {
        std::vector<RawEntry> items;
        ENGINE_RECORD(AvatarsWrap, items)
    };
    struct AvatarsObjForm {
        std::vector<RawEntry> avatars;
        std::vector<RawEntry> data;
        ENGINE_RECORD(AvatarsObjForm, avatars, data)
    };

    /// Where the catalogue lives and the hosts its files may come from. A host passes when it equals one of
    /// `ExactHosts`, or ends with one of `Suffixes` (each starting with ".") with at least one label before it.
    struct Site {
        /// An HTTPS URL ending in "/"; each project's avatar file name is appended to it.
        std::string BaseUrl;
        std::vector<std::string> ExactHosts;
        std::vector<std::string> Suffixes;
    };
    /// The site this build was configured with.
    static const Site& BuiltInSite();
    /// Replaces the site for the running engine and forgets its cached catalogue; tests point it at a loopback
    /// server this way. The build's site is never widened: a replacement stands in its place.
    static void UseSite(Site site);
    static std::string AvatarsBaseUrl();
    static std::string ProjectsUrl();

    using Catalogue = std::shared_ptr<const std::vector<Entry>>;
    /// The whole catalogue, the same list every time once one load has succeeded. Fails when "projects.json"
    /// cannot be had or lists no project; a project that fails contributes nothing.
    static engine::Task<Catalogue> LoadAllAsync();

    static engine::Task<std::string> FetchTextAsync(std::string url);
    static engine::Task<engine::Bytes> FetchImageBytesAsync(std::string url);
    static engine::Task<std::shared_ptr<engine::Texture>> FetchImageAsync(std::string url);
    /// PNG or JPEG into a new readable texture without mipmaps, clamped and filtered bilinearly.
    static std::shared_ptr<engine::Texture> DecodeImageBytes(engine::ByteView data, std::string_view sourceForErr);
    /// The image type a thumbnail is stored with, judged by the URL's path.
    static std::string MimeFromUrl(std::string_view url);
    /// A GLB model; `onProgress` hears the download's fraction, 0 to 1, once a frame and 1 at the end. `maxBytes`
    /// is the limit it stops at.
    static engine::Task<engine::Bytes> FetchAvatarBytesAsync(std::string url,
                                                             std::function<void(float)> onProgress = nullptr,
                                                             std::int64_t maxBytes = MAX_AVATAR_BYTES);
    /// The library's file name for an avatar name: ASCII letters, digits, "_" and "-" only, plus ".vrm". The
    /// catalogue menu recognises stored catalogue avatars by it, so the mapping must never change.
    static std::string SanitiseFileName(std::string_view raw);

    /// Throws `std::invalid_argument` with the reason unless the URL may be fetched.
    static void ValidateUrl(std::string_view url);
    static std::vector<Project> ParseProjectsJson(std::string_view json);
    static std::vector<RawEntry> ParseAvatarsJson(std::string_view json);
    /// The catalogue's entries of one project's raw records, in order.
    static std::vector<Entry> EntriesOf(const Project& project, const std::vector<RawEntry>& raw);
    static void ShuffleInPlace(std::vector<Entry>& list);

private:
    /// The running engine's site and its cached catalogue.
    struct State {
        Site CurrentSite = BuiltInSite();
        /// Guards each read and write of `Cached`; loads themselves may overlap, and the last one to finish wins.
        std::mutex CacheLock;
        Catalogue Cached;
    };
    static State& Data();

    static engine::Task<std::vector<Entry>> FetchProjectAvatarsAsync(Project project);
};

} // namespace quamel
