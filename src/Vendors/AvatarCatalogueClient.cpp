/*
 * Downloads, checks and parses the avatar catalogue with its pictures and models. The public fetch
 * methods all go through FetchBody, which validates the URL, sends it with SendAsync and turns a
 * failed reply into an exception whose text names the URL. LoadAllAsync reads the project list,
 * starts one task per project, merges their entries, shuffles them and stores the result in the
 * shared State under its lock. A failure of the project list reaches the caller, while a failed
 * project is logged and adds no entries.
 */
#include "Vendors/AvatarCatalogueClient.h"

#include "Core/Log.h"
#include "Net/Http.h"
#include "Render/Image.h"
#include "Render/Texture.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <random>
#include <stdexcept>
#include <utility>

namespace quamel {

namespace {

using Catalogue = AvatarCatalogueClient::Catalogue;

constexpr double TextTimeoutSeconds = 30;
// A model may run to 104857600 bytes by default, against 2097152 for text and 8388608 for images,
// so it gets twenty times their time limit.
constexpr double AvatarTimeoutSeconds = 600;
constexpr int MaxRedirects = 5;
// A GLB file opens with a 12-byte header: four magic bytes, a version and the total length. A
// shorter body cannot be a model.
constexpr std::int64_t MinGlbBytes = 12;
constexpr std::string_view GlbMagic = "glTF";

/// A reply and what its headers announced, for the size in a too-large message.
struct Reply {
    engine::HttpResponse Response;
    // -1 stands for no announced length; OversizeText relies on it never exceeding a limit.
    std::int64_t Announced = -1;
};

engine::HttpRequest CatalogueGet(std::string url, double timeoutSeconds, std::int64_t maxBytes)
{
    engine::HttpRequest request;
    request.Url = std::move(url);
    request.UserAgent = std::string(AvatarCatalogueClient::USER_AGENT);
    request.TimeoutSeconds = timeoutSeconds;
    request.MaxBytes = maxBytes;
    // Each hop is checked against the allow-list here before it is taken.
    request.FollowRedirects = false;
    return request;
}

/// Sends the request and looks once a frame until it is done, taking each redirect only once its target passes
/// `ValidateUrl` (which throws otherwise).
engine::Task<Reply> SendAsync(engine::HttpRequest request, std::function<void(float)> onProgress = nullptr)
{
    // Hops 0 to 5 allow six requests in all; a redirect in the sixth reply gets an error text
    // instead of another request. The same request is sent again with only its URL changed, so the
    // size and time limits are set anew for each hop.
    for (int hop = 0;; ++hop) {
        const auto operation = engine::Http::Send(request);
        while (!operation->Done()) {
            if (onProgress)
                onProgress(operation->Progress());
            co_await engine::Wait::NextFrame();
        }
        Reply reply{operation->Response(), operation->AnnouncedBytes()};
        if (reply.Response.RedirectUrl.empty() || !reply.Response.Succeeded())
            co_return reply;
        if (hop == MaxRedirects) {
            reply.Response.Error = "Too many redirects";
            co_return reply;
        }
        // Must come before the next Send: a throw here leaves the loop with nothing sent to the
        // new host.
        AvatarCatalogueClient::ValidateUrl(reply.Response.RedirectUrl);
        request.Url = reply.Response.RedirectUrl;
    }
}

/// The size for a too-large message: the announced length when there was one, else what is known of it, since
/// the download stopped as soon as it passed the limit.
std::string OversizeText(const Reply& reply, std::int64_t limit)
{
    // With the image limit of 8388608, an announced 20000000 gives "20000000", while an announced
    // -1 gives "more than 8388608".
    if (reply.Announced > limit)
        return std::to_string(reply.Announced);
    return fmt::format("more than {}", limit);
}

/// How one kind of file is fetched and how its failures read.
struct FetchKind {
    std::string_view Prefix;
    std::string_view TooLarge;
    double TimeoutSeconds;
};
constexpr FetchKind TextFetch{"GET ", "response too large", TextTimeoutSeconds};
constexpr FetchKind ImageFetch{"GET image ", "too large", TextTimeoutSeconds};
constexpr FetchKind AvatarFetch{"GET avatar ", "too large", AvatarTimeoutSeconds};

/// The body of an allow-listed file; with `onProgress`, the fraction once a frame and 1 when it is done.
engine::Task<std::string> FetchBody(std::string url, FetchKind kind, std::int64_t maxBytes,
                                    std::function<void(float)> onProgress = nullptr)
{
    AvatarCatalogueClient::ValidateUrl(url);
    Reply reply = co_await SendAsync(CatalogueGet(url, kind.TimeoutSeconds, maxBytes), onProgress);
    // Runs before the reply is judged, so 1 means that the transfer has ended, not that it
    // succeeded.
    if (onProgress)
        onProgress(1.0F);
    // Tested before the general failure, so that an oversized reply is reported with its size.
    if (reply.Response.TooLarge)
        throw std::runtime_error(
            fmt::format("{}{}: {} ({} bytes)", kind.Prefix, url, kind.TooLarge, OversizeText(reply, maxBytes)));
    if (!reply.Response.Succeeded())
        throw std::runtime_error(fmt::format("{}{}: {}", kind.Prefix, url, reply.Response.Error));
    // The body is a member of a local, which co_return would copy without the explicit move.
    co_return std::move(reply.Response.Body);
}

engine::Bytes BytesOf(const std::string& body)
{
    return {body.begin(), body.end()};
}

std::string_view TrimLeadingSpace(std::string_view text)
{
    const auto start = text.find_first_not_of(" \t\r\n\f\v");
    return start == std::string_view::npos ? std::string_view() : text.substr(start);
}

// Lets a spawned task hand its result to whoever awaits `out`. Only Set completes `out`, so the
// task given here has to end with a value even when its own work fails.
engine::Task<> DeliverInto(engine::Task<std::vector<AvatarCatalogueClient::Entry>> task,
                           engine::Completion<std::vector<AvatarCatalogueClient::Entry>> out)
{
    out.Set(co_await task);
}

} // namespace

engine::Task<std::string> AvatarCatalogueClient::FetchTextAsync(std::string url)
{
    co_return co_await FetchBody(std::move(url), TextFetch, MAX_TEXT_BYTES);
}

engine::Task<engine::Bytes> AvatarCatalogueClient::FetchImageBytesAsync(std::string url)
{
    const std::string body = co_await FetchBody(url, ImageFetch, MAX_IMAGE_BYTES);
    // FetchBody accepts an empty body, so a caller that cannot use one has to reject it itself.
    if (body.empty())
        throw std::runtime_error(fmt::format("GET image {}: empty", url));
    co_return BytesOf(body);
}

engine::Task<std::shared_ptr<engine::Texture>> AvatarCatalogueClient::FetchImageAsync(std::string url)
{
    const engine::Bytes bytes = co_await FetchImageBytesAsync(url);
    co_return DecodeImageBytes(bytes, url);
}

std::shared_ptr<engine::Texture> AvatarCatalogueClient::DecodeImageBytes(engine::ByteView data,
                                                                         std::string_view sourceForErr)
{
    if (data.empty())
        throw std::runtime_error(fmt::format("{}: empty image bytes", sourceForErr));
    auto texture = std::make_shared<engine::Texture>(2, 2, true, false);
    texture->Wrap = engine::WrapMode::Clamp;
    texture->Filter = engine::FilterMode::Bilinear;
    if (!engine::Image::LoadInto(*texture, data))
        throw std::runtime_error(fmt::format("{}: LoadImage failed", sourceForErr));
    return texture;
}

engine::Task<engine::Bytes> AvatarCatalogueClient::FetchAvatarBytesAsync(std::string url,
                                                                         std::function<void(float)> onProgress,
                                                                         std::int64_t maxBytes)
{
    const std::string body = co_await FetchBody(url, AvatarFetch, maxBytes, std::move(onProgress));
    const auto length = static_cast<std::int64_t>(body.size());
    // These two checks look at the start of the container only: 12 bytes beginning with "glTF"
    // pass, and the rest of the model is not examined.
    if (length < MinGlbBytes)
        throw std::runtime_error(fmt::format("GET avatar {}: too small ({} bytes)", url, length));
    if (!body.starts_with(GlbMagic))
        throw std::runtime_error(fmt::format("GET avatar {}: not a GLB (bad magic header)", url));
    co_return BytesOf(body);
}

// Unreadable JSON and an empty list both come back as an empty vector, which LoadAllAsync turns
// into its "no entries" error.
std::vector<AvatarCatalogueClient::Project> AvatarCatalogueClient::ParseProjectsJson(std::string_view json)
{
    if (json.empty())
        return {};
    try {
        const auto wrap = engine::json::ReadWrappedArray<ProjectsWrap>(json);
        return wrap ? wrap->items : std::vector<Project>();
    } catch (const std::exception& error) {
        engine::Log::Warning("[AvatarCatalogueClient] projects.json parse: {}", error.what());
        return {};
    }
}

// Takes either a bare array or an object with the list under "avatars" or "data". The first
// character after white space picks the form; an array that fails to parse is logged and then
// still tried as an object.
std::vector<AvatarCatalogueClient::RawEntry> AvatarCatalogueClient::ParseAvatarsJson(std::string_view json)
{
    if (json.empty())
        return {};
    if (TrimLeadingSpace(json).starts_with('[')) {
        try {
            const auto wrap = engine::json::ReadWrappedArray<AvatarsWrap>(json);
            return wrap ? wrap->items : std::vector<RawEntry>();
        } catch (const std::exception& error) {
            engine::Log::Warning("[AvatarCatalogueClient] array form parse: {}", error.what());
        }
    }
    try {
        const auto form = engine::json::Read<AvatarsObjForm>(json);
        if (!form)
            return {};
        // `avatars` wins whenever it holds something: with one record in each list, only the one
        // in `avatars` is returned.
        return !form->avatars.empty() ? form->avatars : form->data;
    } catch (const std::exception& error) {
        engine::Log::Warning("[AvatarCatalogueClient] object form parse: {}", error.what());
        return {};
    }
}

std::vector<AvatarCatalogueClient::Entry> AvatarCatalogueClient::EntriesOf(const Project& project,
                                                                           const std::vector<RawEntry>& raw)
{
    std::vector<Entry> entries;
    for (const RawEntry& item : raw) {
        // An empty format counts as VRM. The comparison is exact, so "vrm" drops the record just
        // as "GLB" does.
        const std::string format = item.format.empty() ? "VRM" : item.format;
        if (format != "VRM" || item.model_file_url.empty() || item.name.empty())
            continue;
        Entry entry;
        entry.id = item.id.value_or(item.name);
        entry.name = item.name;
        entry.description = item.description;
        entry.thumbnail_url = item.thumbnail_url;
        entry.model_file_url = item.model_file_url;
        entry.projectName = project.name;
        entry.license = project.license.empty() ? "CC0" : project.license;
        entry.author = item.author;
        entry.is_public = true;
        entry.format = "VRM";
        entries.push_back(std::move(entry));
    }
    return entries;
}

engine::Task<std::vector<AvatarCatalogueClient::Entry>> AvatarCatalogueClient::FetchProjectAvatarsAsync(Project project)
{
    // One bad project never fails the whole catalogue.
    try {
        // The joined URL is validated in FetchBody like the others, so a file name that makes it
        // invalid ends in the handler below.
        const std::string text = co_await FetchTextAsync(AvatarsBaseUrl() + project.avatar_data_file);
        co_return EntriesOf(project, ParseAvatarsJson(text));
    } catch (const std::exception& error) {
        engine::Log::Warning("[AvatarCatalogueClient] project {} fetch failed: {}", project.name, error.what());
    }
    co_return std::vector<Entry>();
}

// A Fisher-Yates shuffle from the back. For three entries, i = 3 swaps slot 2 with one of slots 0
// to 2, then i = 2 swaps slot 1 with slot 0 or 1. Lists of zero or one entry skip the loop, so `i
// - 1` cannot wrap.
void AvatarCatalogueClient::ShuffleInPlace(std::vector<Entry>& list)
{
    std::mt19937_64 random(static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (std::size_t i = list.size(); i > 1; --i) {
        std::uniform_int_distribution<std::size_t> pick(0, i - 1);
        std::swap(list[i - 1], list[pick(random)]);
    }
}

engine::Task<Catalogue> AvatarCatalogueClient::LoadAllAsync()
{
    {
        State& state = Data();
        // The lock ends with this block, before the first co_await, so it is not held while the
        // load is suspended.
        std::lock_guard lock(state.CacheLock);
        if (state.Cached)
            co_return state.Cached;
    }

    const std::vector<Project> projects = ParseProjectsJson(co_await FetchTextAsync(ProjectsUrl()));
    if (projects.empty())
        throw std::runtime_error("catalogue: projects.json had no entries");

    // Every project is asked for at once; the answers are joined in the list's order.
    std::vector<engine::Completion<std::vector<Entry>>> pending(projects.size());
    for (std::size_t i = 0; i < projects.size(); ++i)
        engine::Spawn(DeliverInto(FetchProjectAvatarsAsync(projects[i]), pending[i]), "catalogue project");
    auto merged = std::make_shared<std::vector<Entry>>();
    // Awaiting by index keeps the merge independent of which download ends first.
    for (auto& result : pending) {
        std::vector<Entry> entries = co_await result;
        std::move(entries.begin(), entries.end(), std::back_inserter(*merged));
    }
    ShuffleInPlace(*merged);

    // The list is shuffled while only this load holds it; from here on it is shared as const by
    // the cache and the callers.
    Catalogue catalogue = merged;
    {
        State& state = Data();
        std::lock_guard lock(state.CacheLock);
        state.Cached = catalogue;
    }
    engine::Log::Info("[AvatarCatalogueClient] loaded {} avatars across {} projects", catalogue->size(),
                      projects.size());
    co_return catalogue;
}

} // namespace quamel
