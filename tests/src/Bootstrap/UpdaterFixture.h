/*
 * Gives the updater tests a complete loop on one machine: a scripted headset, a loopback HTTP
 * server and an updater wired to both. Offer builds a manifest that matches Package, Serve
 * publishes the two, and StartUpdater creates the component and counts its events in Events.
 * Because the check runs over later frames, a test calls these in that order and then waits with
 * RunUntil or RunUntilLogged. DownloadedUpdate does all of it for tests that begin with a verified
 * package.
 */
#pragma once

#include "Bootstrap/UpdateChecker.h"
#include "Core/Hash.h"
#include "Core/Json.h"
#include "Device/ScriptedDevice.h"
#include "support/EngineFixture.h"
#include "support/TestHttpServer.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace updater_test {

using quamel::UpdateChecker;
using testing_support::TestHttpReply;

inline constexpr const char* ManifestPath = "/download/quamel-version.json";
inline constexpr const char* PackagePath = "/download/quamel-42.apk";
inline constexpr std::size_t PackageBytes = 200000;

/// Bytes that look like nothing in particular, the same in every run.
inline std::string MakePackage(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (char& byte : bytes) {
        // Unsigned arithmetic wraps at 32 bits, which this generator relies on; a signed state
        // would overflow with undefined behaviour.
        state = state * 1103515245U + 12345U;
        // The top eight bits are taken because the low bits of such a generator repeat after very
        // short cycles.
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

/// A headset played by the scripted device, a backend on loopback that serves a manifest and a package, and an
/// updater whose events are counted.
class UpdaterFixture : public testing_support::EngineFixture {
protected:
    // Progress keeps each pair of bytes done and total in order of arrival; the other events are
    // only counted. The counts are shared by all updaters one test starts.
    struct Seen {
        int Available = 0;
        std::vector<std::pair<std::int64_t, std::int64_t>> Progress;
        int Ready = 0;
        int PermissionNeeded = 0;
        int Failed = 0;
    };

    // An empty optional plays a device whose version cannot be read. The returned reference lets a
    // test change the script later, for instance to withdraw a permission.
    engine::ScriptedDevice& PlayHeadset(std::optional<int> installedCode)
    {
        engine::ScriptedDevice& device = engine::ScriptedDevice::Play();
        device.Scripted.VersionCode = installedCode;
        return device;
    }

    // The address is that of PackagePath whatever the version code, and the checksum is that of
    // Package at this moment. The default minimum of 0 never forces an update.
    UpdateChecker::VersionInfo Offer(int versionCode, int minRequired = 0)
    {
        UpdateChecker::VersionInfo manifest;
        manifest.version_code = versionCode;
        manifest.version_name = "1.2." + std::to_string(versionCode);
        manifest.apk_url = Server->Url(PackagePath);
        manifest.sha256 = engine::Sha256Hex(Package);
        manifest.release_notes = "Faster joins";
        manifest.min_required_code = minRequired;
        return manifest;
    }

    /// A package that is slow to come keeps the "preparing" state on show for some frames, however busy the
    /// machine, so that a test can watch it go by.
    void Serve(const UpdateChecker::VersionInfo& manifest, double packageDelaySeconds = 0)
    {
        // The manifest is turned into JSON here, so later changes to the struct do not reach the
        // server. A test that wants another package reply sets it after this call, which would
        // otherwise replace it.
        Server->Reply(ManifestPath, TestHttpReply::Text(200, engine::json::Write(manifest)));
        TestHttpReply package = TestHttpReply::Text(200, Package);
        package.DelaySeconds = packageDelaySeconds;
        package.Headers = {{"Content-Type", "application/vnd.android.package-archive"}};
        Server->Reply(PackagePath, package);
    }

    // The address and the listeners are set after AddComponent, which works because the check
    // starts on a later frame. For the same reason a test may add its own listeners to the
    // returned updater before stepping.
    UpdateChecker& StartUpdater()
    {
        auto& updater = World().Create("UpdateChecker").AddComponent<UpdateChecker>();
        updater.VersionManifestUrlOverride = Server->Url(ManifestPath);
        updater.OnUpdateAvailable.Subscribe([this](const UpdateChecker::VersionInfo&) { ++Events.Available; });
        updater.OnUpdateProgress.Subscribe(
            [this](std::int64_t done, std::int64_t total) { Events.Progress.emplace_back(done, total); });
        updater.OnUpdateReady.Subscribe([this](const UpdateChecker::VersionInfo&) { ++Events.Ready; });
        updater.OnInstallPermissionNeeded.Subscribe([this] { ++Events.PermissionNeeded; });
        updater.OnUpdateFailed.Subscribe([this](const UpdateChecker::VersionInfo&) { ++Events.Failed; });
        return updater;
    }

    // Returns false when the time runs out, so callers wrap it in ASSERT_TRUE to stop there.
    bool RunUntilLogged(std::string_view text, double seconds = 10)
    {
        return RunUntil([&] { return Logged(text); }, seconds);
    }

    UpdateChecker& DownloadedUpdate()
    {
        Serve(Offer(42));
        UpdateChecker& updater = StartUpdater();
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a reference. After a failure the test goes on with an updater that
        // has no package.
        EXPECT_TRUE(RunUntil([&] { return !updater.DownloadedApkPath().empty(); }));
        return updater;
    }

    std::vector<std::string> FilesInUpdates() const
    {
        std::vector<std::string> names;
        // With an error code a missing directory gives an empty list and no exception. The names
        // are sorted because the order of a directory listing is not defined.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(DataDir / "updates", error))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    int PackageRequests() const
    {
        // Held in one variable so that begin and end belong to the same list.
        const auto requests = Server->Requests();
        return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                              [](const auto& request) { return request.Path == PackagePath; }));
    }

    // A pointer, so that a test can shut the server down in the middle of a transfer with reset;
    // nothing may call through it afterwards.
    std::unique_ptr<testing_support::TestHttpServer> Server = std::make_unique<testing_support::TestHttpServer>();
    std::string Package = MakePackage(PackageBytes);
    Seen Events;
};

} // namespace updater_test
