#include "Avatar/AvatarLoader.h"

#include "Avatar/RobotFallback.h"
#include "Core/Files.h"
#include "Core/Log.h"
#include "Core/Workers.h"
#include "Net/Http.h"
#include "Scene/Object.h"
#include "Vrm/VrmDocument.h"
#include "Vrm/VrmMigration.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace quamel {

namespace {

constexpr const char* NotAVrm = "Not a VRM file — no `VRM` or `VRMC_vrm` extension in the GLB JSON chunk.";
constexpr const char* MigratedNothing =
    "the VRM 0.x migration returned nothing; the 0.x file may be malformed or use unsupported features";

bool IsRegularFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

void AvatarLoader::LoadFromUrl(const std::string& url, ReadyCallback onReady)
{
    if (url.empty() || url == RobotUrl) {
        SpawnRobot(onReady);
        return;
    }
    StartRoutine(Download(url, std::move(onReady)));
}

void AvatarLoader::LoadFromPath(const std::string& filePath, ReadyCallback onReady)
{
    if (!IsRegularFile(filePath)) {
        engine::Log::Warning("[AvatarLoader] LoadFromPath: missing file '{}', using robot fallback", filePath);
        SpawnRobot(onReady);
        return;
    }
    StartRoutine(ReadFile(filePath, std::move(onReady)));
}

void AvatarLoader::LoadFromBytes(engine::Bytes bytes, ReadyCallback onReady)
{
    if (bytes.empty()) {
        SpawnRobot(onReady);
        return;
    }
    StartRoutine(LoadBytes(std::move(bytes), std::move(onReady)));
}

void AvatarLoader::SetLayerRecursively(engine::Object* root, int layer)
{
    if (root)
        root->SetLayerRecursively(layer);
}

engine::Task<> AvatarLoader::Download(std::string url, ReadyCallback onReady)
{
    engine::HttpRequest request;
    request.Url = std::move(url);
    request.TimeoutSeconds = DownloadTimeoutSeconds;
    request.MaxBytes = MaxDownloadBytes;
    engine::HttpResponse response = co_await engine::Http::Fetch(std::move(request));
    if (!response.Succeeded()) {
        engine::Log::Warning("[QUAMEL] avatar download failed: {}; using robot fallback", response.Error);
        SpawnRobot(onReady);
        co_return;
    }
    const engine::ByteView body = engine::AsBytes(response.Body);
    engine::Bytes bytes(body.begin(), body.end());
    response = {};
    co_await LoadBytes(std::move(bytes), std::move(onReady));
}

// The file is read on a worker: a large avatar would otherwise hold the frame for as long as the disk takes.
engine::Task<> AvatarLoader::ReadFile(std::string path, ReadyCallback onReady)
{
    std::optional<std::string> contents;
    std::string failure;
    try {
        contents = co_await engine::Workers::Run([path] { return engine::Files::ReadBytes(path); });
        if (!contents)
            failure = "the file could not be read";
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!failure.empty()) {
        engine::Log::Warning("[AvatarLoader] read {}: {}; using robot fallback", path, failure);
        SpawnRobot(onReady);
        co_return;
    }
    const engine::ByteView view = engine::AsBytes(*contents);
    engine::Bytes bytes(view.begin(), view.end());
    contents.reset();
    if (bytes.empty()) {
        SpawnRobot(onReady);
        co_return;
    }
    co_await LoadBytes(std::move(bytes), std::move(onReady));
}

engine::Task<> AvatarLoader::LoadBytes(engine::Bytes bytes, ReadyCallback onReady)
{
    engine::Ref<engine::Object> root;
    try {
        root = co_await LoadVrmAsync(std::move(bytes));
    } catch (...) {
        engine::Log::Warning("[QUAMEL] VRM load failed: {}", engine::DescribeException(std::current_exception()));
    }
    if (!root) {
        SpawnRobot(onReady);
        co_return;
    }
    FinishVrmLoad(*root, onReady);
}

engine::Task<std::optional<engine::Bytes>> AvatarLoader::EnsureVrm10(engine::Bytes bytes)
{
    try {
        const VrmVersion version = engine::vrm::SniffVrmVersion(bytes);
        if (version == VrmVersion::Vrm10)
            co_return bytes;
        if (version != VrmVersion::Vrm0X)
            throw engine::vrm::VrmError(NotAVrm);
        co_return co_await MigrateVrm0XToVrm10(std::move(bytes));
    } catch (...) {
        engine::Log::Warning("[QUAMEL] VRM version detection / migration failed: {}",
                             engine::DescribeException(std::current_exception()));
    }
    co_return std::nullopt;
}

engine::Task<engine::Bytes> AvatarLoader::MigrateVrm0XToVrm10(engine::Bytes bytes)
{
    const std::size_t before = bytes.size();
    engine::Bytes migrated =
        co_await engine::Workers::Run([old = std::move(bytes)] { return engine::vrm::MigrateVrm0ToVrm1(old); });
    if (migrated.empty())
        throw engine::vrm::MigrationError(MigratedNothing);
    engine::Log::Info("[AvatarLoader] migrated VRM 0.x → 1.0 ({} → {} bytes)", before, migrated.size());
    co_return migrated;
}

void AvatarLoader::SpawnRobot(const ReadyCallback& onReady)
{
    Deliver(RobotFallback::Build(Parent.Get()), onReady);
}

void AvatarLoader::Deliver(engine::Object& root, const ReadyCallback& onReady)
{
    SetLayerRecursively(&root, AfterPostFXLayer);
    if (onReady)
        onReady(root);
}

} // namespace quamel
