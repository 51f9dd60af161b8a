/*
 * Follows the updater from a finished or refused download to the moment the player asks for the
 * install, with a scripted headset in place of the device. Each test serves a manifest and a
 * package, starts the updater and runs frames until a log line or the stored path shows that the
 * background work has ended. Only then does it call InstallDownloadedUpdate and look at the
 * sessions, opened URLs and settings visits the headset recorded. A true result says only that
 * some route was opened, be it installer, settings or browser, so the tests also check which one.
 */
#include "Core/Files.h"
#include "src/Bootstrap/UpdaterFixture.h"

using namespace updater_test;
using engine::PackageInstallStatus;
using engine::ScriptedDevice;

namespace {

using UpdateInstallTest = UpdaterFixture;

TEST_F(UpdateInstallTest, AWrongChecksumLeavesNoPackageAndInstallGoesToTheBrowser)
{
    ScriptedDevice& headset = PlayHeadset(41);
    auto manifest = Offer(42);
    // Sixty-four digits are the length of a real SHA-256 in hex, so the manifest passes as
    // complete and the download starts; only the comparison fails. The change has to come before
    // Serve, which writes the manifest out as JSON.
    manifest.sha256 = std::string(64, '0');
    Serve(manifest);
    UpdateChecker& updater = StartUpdater();
    ASSERT_TRUE(RunUntilLogged("[UpdateChecker] SHA256 mismatch: expected=" + manifest.sha256
                               + " got=" + engine::Sha256Hex(Package) + "; discarding"));
    EXPECT_TRUE(FilesInUpdates().empty());
    EXPECT_TRUE(updater.DownloadedApkPath().empty());
    EXPECT_EQ(Events.Ready, 0);
    EXPECT_EQ(Events.Failed, 1);

    // No path is stored after the mismatch, so the installer has nothing to work on. The call
    // still returns true because the browser did open.
    EXPECT_TRUE(updater.InstallDownloadedUpdate());
    EXPECT_TRUE(Logged("[UpdateChecker] downloaded APK missing; falling back to browser"));
    EXPECT_EQ(headset.OpenedUrls, std::vector<std::string>{manifest.apk_url});
    EXPECT_TRUE(headset.Sessions.empty());
}

TEST_F(UpdateInstallTest, AManifestWithoutChecksumIsNotDownloadedAndInstallOpensTheBrowser)
{
    ScriptedDevice& headset = PlayHeadset(41);
    auto manifest = Offer(42);
    // Blanks instead of an empty string: a checksum made only of white space has to count as
    // absent.
    manifest.sha256 = "  ";
    Serve(manifest);
    UpdateChecker& updater = StartUpdater();
    ASSERT_TRUE(RunUntilLogged("[UpdateChecker] manifest had no sha256; not downloading"));
    // Extra frames give a download that should not exist time to reach the server; a count taken
    // right after the log line could miss it.
    Step(1.0 / 72, 5);
    EXPECT_EQ(PackageRequests(), 0);
    EXPECT_TRUE(FilesInUpdates().empty());
    EXPECT_TRUE(updater.UpdateAvailable());
    // Available and Failed both fire: the version is still offered, but no package will be
    // prepared for it.
    EXPECT_EQ(Events.Available, 1);
    EXPECT_EQ(Events.Failed, 1);

    EXPECT_TRUE(updater.InstallDownloadedUpdate());
    EXPECT_EQ(headset.OpenedUrls, std::vector<std::string>{manifest.apk_url});
    EXPECT_TRUE(headset.Sessions.empty());
    EXPECT_TRUE(Logged("[UpdateChecker] launched browser to " + manifest.apk_url));
}

TEST_F(UpdateInstallTest, InstallingCommitsTheWholePackageAndLogsTheInstallersVerdict)
{
    ScriptedDevice& headset = PlayHeadset(41);
    UpdateChecker& updater = DownloadedUpdate();

    EXPECT_TRUE(updater.InstallDownloadedUpdate());
    ASSERT_EQ(headset.Sessions.size(), 1U);
    // A copy, because the second tap below adds to Sessions and a reference into a growing
    // container could dangle, while this session's id is still needed at the end.
    const ScriptedDevice::Session session = headset.Sessions[0];
    EXPECT_EQ(session.DeclaredBytes, static_cast<std::int64_t>(PackageBytes));
    EXPECT_EQ(session.EntryName, "quamel.apk");
    EXPECT_EQ(session.Offset, 0);
    EXPECT_EQ(session.Length, static_cast<std::int64_t>(PackageBytes));
    EXPECT_EQ(session.Bytes, Package);
    // The package goes over in blocks of 65536 bytes: three full ones make 196608, which leaves
    // 200000 - 196608 = 3392 for the last. The size is no multiple of the block, so the short
    // block is covered too.
    EXPECT_EQ(session.BlockSizes, (std::vector<std::size_t>{65536, 65536, 65536, PackageBytes - 3 * 65536}));
    EXPECT_TRUE(session.Fsynced && session.Closed && session.Committed && !session.Abandoned);
    EXPECT_EQ(session.Target.Action, "com.quamel.app.INSTALL_RESULT");
    EXPECT_EQ(session.Target.ReceiverClass, "com.quamel.app.InstallResultReceiver");
    EXPECT_TRUE(Logged("[UpdateChecker] PackageInstaller session=" + std::to_string(session.Id) + " apk_bytes=200000"));
    EXPECT_TRUE(Logged("[UpdateChecker] session committed — Android install dialog should appear"));
    EXPECT_TRUE(headset.OpenedUrls.empty());

    const std::string id = std::to_string(session.Id);
    // The verdict comes in as a broadcast after the install call has returned, hence the wait over
    // frames for its log line.
    headset.DeliverInstallResult(session.Id, PackageInstallStatus::FailureStorage, "not enough space");
    ASSERT_TRUE(
        RunUntilLogged("[UpdateChecker] install result session=" + id + " STATUS_FAILURE_STORAGE: not enough space"));

    // Install can be tapped again; each tap builds a new session.
    EXPECT_TRUE(updater.InstallDownloadedUpdate());
    ASSERT_EQ(headset.Sessions.size(), 2U);
    headset.DeliverInstallResult(headset.Sessions[1].Id, PackageInstallStatus::Success, "");
    ASSERT_TRUE(RunUntilLogged("[UpdateChecker] install result session=" + std::to_string(headset.Sessions[1].Id)
                               + " STATUS_SUCCESS"));

    // A broadcast about a session that is not ours, or with another action, changes nothing.
    headset.DeliverInstallResult(777, PackageInstallStatus::Success, "");
    // The session id is a real one here, so the foreign action alone must be enough to turn the
    // broadcast away.
    headset.DeliverInstallResult(session.Id, PackageInstallStatus::Success, "", "com.example.OTHER");
    ASSERT_TRUE(RunUntil([&] { return CountLogged("that was not ours") == 2; }));
}

TEST_F(UpdateInstallTest, AFailingInstallSessionIsAbandonedAndTheBrowserOpens)
{
    ScriptedDevice& headset = PlayHeadset(41);
    UpdateChecker& updater = DownloadedUpdate();
    // Set only after the package is in place, so that the failure hits the install session and not
    // the download.
    headset.Scripted.FailAt = ScriptedDevice::FailingStep::Write;

    EXPECT_TRUE(updater.InstallDownloadedUpdate());
    ASSERT_EQ(headset.Sessions.size(), 1U);
    // A session that refused its bytes has to be given up and never committed, since it would hold
    // an incomplete package.
    EXPECT_TRUE(headset.Sessions[0].Abandoned);
    EXPECT_FALSE(headset.Sessions[0].Committed);
    EXPECT_TRUE(Logged("[UpdateChecker] session write/commit failed: the session refused the package's bytes"));
    EXPECT_TRUE(Logged("[UpdateChecker] in-app install failed; falling back to browser"));
    EXPECT_EQ(headset.OpenedUrls, std::vector<std::string>{updater.LatestVersion()->apk_url});

    // Now creating the session fails, and so does the browser. With no route left the call returns
    // false.
    headset.Scripted.FailAt = ScriptedDevice::FailingStep::Create;
    headset.Scripted.BrowserFails = true;
    EXPECT_FALSE(updater.InstallDownloadedUpdate());
    EXPECT_TRUE(Logged("[UpdateChecker] TryInAppInstall threw: "));
    EXPECT_TRUE(Logged("[UpdateChecker] browser launch failed: "));
}

TEST_F(UpdateInstallTest, InstallWithoutThePermissionOpensTheSettingsAndNotTheBrowser)
{
    ScriptedDevice& headset = PlayHeadset(41);
    UpdateChecker& updater = DownloadedUpdate();
    // The permission is withdrawn after the download, which shows that it is asked for at the tap
    // and that a missing permission does not stop the package from being fetched.
    headset.Scripted.MayInstallPackages = false;

    EXPECT_TRUE(updater.InstallDownloadedUpdate());
    EXPECT_EQ(headset.SettingsOpened, 1);
    EXPECT_EQ(Events.PermissionNeeded, 1);
    EXPECT_TRUE(headset.OpenedUrls.empty());
    EXPECT_TRUE(headset.Sessions.empty());
    EXPECT_TRUE(Logged("[UpdateChecker] canRequestPackageInstalls=false; opening settings"));

    // The permission is still missing, yet the browser opens: whether the package exists is
    // decided before the permission is looked at. Otherwise the player would be sent to the
    // settings for a package that is gone.
    std::filesystem::remove(updater.DownloadedApkPath());
    EXPECT_TRUE(updater.InstallDownloadedUpdate());
    EXPECT_EQ(headset.OpenedUrls, std::vector<std::string>{updater.LatestVersion()->apk_url});
}

} // namespace
