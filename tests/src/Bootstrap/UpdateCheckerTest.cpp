/*
 * Checks what the updater makes of a manifest: ignore it, offer it, force it, fetch its package,
 * or stop with a warning. The fetch runs across frames, so the tests put preferences, old files
 * and server replies in place first, start the updater, and then run frames until a log line or a
 * property shows the outcome. They judge it by the public state, the fixture's event counts, the
 * updates directory and the requests the server received. The last test goes through the boot
 * scene instead, where the backend's address comes from the environment.
 */
#include "Bootstrap/AppEntry.h"
#include "Core/Files.h"
#include "Core/Prefs.h"
#include "Core/Text.h"
#include "Device/SystemInfo.h"
#include "src/Bootstrap/UpdaterFixture.h"

using namespace updater_test;
using engine::PackageInstallStatus;
using engine::ScriptedDevice;

namespace {

using UpdateCheckerTest = UpdaterFixture;

TEST_F(UpdateCheckerTest, TheForcedRuleNeedsAReadableOlderVersionAndSomethingNewer)
{
    // An update is forced when the installed code is known, lies below the minimum, and the offer
    // is newer. 41 with minimum 42 and offer 42 meets all three; minimum 41 is already met; 42
    // offered to 42 brings nothing newer; 0 means the installed code could not be read; and a
    // minimum of 0 demands nothing.
    const struct {
        int installed;
        int offered;
        int minRequired;
        bool forced;
    } cases[] = {
        {41, 42, 42, true}, {41, 42, 41, false}, {42, 42, 50, false}, {0, 42, 50, false}, {41, 42, 0, false},
    };
    for (const auto& test : cases) {
        UpdateChecker::VersionInfo manifest;
        manifest.version_code = test.offered;
        manifest.min_required_code = test.minRequired;
        EXPECT_EQ(UpdateChecker::IsUpdateForced(test.installed, manifest), test.forced)
            << test.installed << " " << test.offered << " " << test.minRequired;
    }
    // Whole seconds with a floor of 2: 0.5 would be cut to 0 and is raised to 2, while 8.9 is cut
    // to 8 and not rounded up.
    EXPECT_EQ(UpdateChecker::ManifestTimeoutSeconds(0.5F), 2);
    EXPECT_EQ(UpdateChecker::ManifestTimeoutSeconds(8.9F), 8);
    // Blanks around the checksum and the case of its letters do not count, as manifests may carry
    // either.
    EXPECT_TRUE(UpdateChecker::ChecksumMatches("  ABCDEF01 ", "abcdef01"));
    // Seven digits against eight: a matching beginning is not enough.
    EXPECT_FALSE(UpdateChecker::ChecksumMatches("abcdef0", "abcdef01"));
}

TEST_F(UpdateCheckerTest, AHeadsetOnTheLatestVersionDownloadsNothing)
{
    PlayHeadset(42);
    // The minimum of 50 lies above the installed 42, but the server has nothing newer than 42.
    // Forcing here would lock the player out with no version to move to.
    Serve(Offer(42, 50));
    UpdateChecker& updater = StartUpdater();
    ASSERT_TRUE(RunUntilLogged("[UpdateChecker] already on latest"));
    EXPECT_TRUE(Logged("[UpdateChecker] current=42 server=42 min_required=50 forced=False name=1.2.42"));
    // The manifest is kept even when it offers nothing new, so a value in LatestVersion does not
    // mean that there is an update; UpdateAvailable tells that.
    EXPECT_TRUE(updater.LatestVersion().has_value());
    EXPECT_FALSE(updater.UpdateAvailable());
    EXPECT_FALSE(updater.ForceUpdateRequired());
    EXPECT_EQ(Events.Available, 0);
    EXPECT_EQ(PackageRequests(), 0);
}

TEST_F(UpdateCheckerTest, AnOptionalUpdateIsDownloadedVerifiedAndSweepsStalePackages)
{
    PlayHeadset(41);
    // Exactly 3 MB, so that the sweep's log line has a round figure; the one byte of the second
    // file does not change it.
    ASSERT_FALSE(engine::Files::WriteAtomic(DataDir / "updates" / "quamel-40.apk", std::string(3 * 1048576, 'x')));
    // The sweep goes by what is not the current target and not by extension: this text file is
    // removed and counted among the two stale APKs.
    ASSERT_FALSE(engine::Files::WriteAtomic(DataDir / "updates" / "stray.txt", "?"));
    auto manifest = Offer(42, 41);
    // Upper case and a trailing blank are put into the served checksum to show that verification
    // ignores both on the whole path, not just in the helper.
    manifest.sha256 = engine::ToUpperInvariant(manifest.sha256) + " ";
    Serve(manifest);

    UpdateChecker& updater = StartUpdater();
    // The path stays empty until the package has passed its checksum, which makes it the signal
    // that download and verification are both over.
    ASSERT_TRUE(RunUntil([&] { return !updater.DownloadedApkPath().empty(); }));
    EXPECT_TRUE(updater.UpdateAvailable());
    EXPECT_FALSE(updater.ForceUpdateRequired());
    EXPECT_EQ(updater.LatestVersion()->release_notes, "Faster joins");
    EXPECT_EQ(Events.Available, 1);
    EXPECT_EQ(Events.Ready, 1);
    EXPECT_EQ(Events.Failed, 0);
    EXPECT_FALSE(updater.PreparationFailed());
    for (const auto& [done, total] : Events.Progress)
        EXPECT_EQ(total, static_cast<std::int64_t>(PackageBytes)) << done;

    const auto target = DataDir / "updates" / "quamel-42.apk";
    EXPECT_EQ(updater.DownloadedApkPath(), target.string());
    EXPECT_EQ(engine::Files::ReadBytes(target), Package);
    // One name left means that both planted files are gone and that the \".part\" file the
    // download was written to has become the target.
    EXPECT_EQ(FilesInUpdates(), std::vector<std::string>{"quamel-42.apk"});
    EXPECT_TRUE(Logged("[UpdateChecker] cache sweep: removed 2 stale APK(s), freed 3 MB"));
    EXPECT_TRUE(Logged("[UpdateChecker] downloading " + Server->Url(PackagePath) + " -> " + target.string() + ".part"));
    EXPECT_TRUE(Logged("[UpdateChecker] SHA256 verified"));
    EXPECT_TRUE(Logged("[UpdateChecker] update ready at " + target.string() + " (200000 bytes)"));
}

TEST_F(UpdateCheckerTest, AnUpdateBelowTheRequiredVersionIsForced)
{
    PlayHeadset(41);
    Serve(Offer(42, 42));
    UpdateChecker& updater = StartUpdater();
    // Nothing has been read yet, so the answer is false; callers who ask before the manifest
    // arrives are not held back.
    EXPECT_FALSE(updater.ForceUpdateRequired());
    ASSERT_TRUE(RunUntil([&] { return updater.UpdateAvailable(); }));
    // Joining by code refuses while this holds; it is decided once the manifest has been read.
    EXPECT_TRUE(updater.ForceUpdateRequired());
    EXPECT_EQ(UpdateChecker::Instance(), &updater);
    EXPECT_TRUE(Logged("[UpdateChecker] current=41 server=42 min_required=42 forced=True name=1.2.42"));
}

TEST_F(UpdateCheckerTest, AnUnreadableInstalledVersionIsOfferedTheUpdateButNeverForced)
{
    // The version lookup fails. A minimum of 50 would force any known version below 42, but an
    // unknown one cannot be called too old, so the player gets the offer and keeps the choice.
    PlayHeadset(std::nullopt);
    Serve(Offer(42, 50));
    UpdateChecker& updater = StartUpdater();
    ASSERT_TRUE(RunUntil([&] { return !updater.DownloadedApkPath().empty(); }));
    EXPECT_TRUE(Logged("[UpdateChecker] could not read versionCode: the package manager did not answer"));
    EXPECT_TRUE(updater.UpdateAvailable());
    EXPECT_FALSE(updater.ForceUpdateRequired());
}

TEST_F(UpdateCheckerTest, ADownloadCutOffLeavesNoPackageBehind)
{
    PlayHeadset(41);
    Serve(Offer(42));
    // The server promises more than it sends, then goes away.
    TestHttpReply promise = TestHttpReply::Text(200, Package);
    // 300000 bytes are announced and 200000 sent, so the transfer neither completes nor fails by
    // itself: it waits for the rest while the test looks at the half-done state.
    promise.Headers.emplace_back("Content-Length", std::to_string(PackageBytes + 100000));
    Server->Reply(PackagePath, promise);
    // A file already sits under the target's own name. It must not pass for the new package, and
    // the check of the directory below shows it gone while only the \".part\" file exists.
    ASSERT_FALSE(engine::Files::WriteAtomic(DataDir / "updates" / "quamel-42.apk", "an older download"));

    UpdateChecker& updater = StartUpdater();
    ASSERT_TRUE(RunUntil([&] { return !Events.Progress.empty(); }));
    Step(1.0 / 72, 5);
    for (const auto& [done, total] : Events.Progress) {
        EXPECT_EQ(total, static_cast<std::int64_t>(PackageBytes + 100000));
        // The total repeats the server's promise, but the bytes done can never exceed what was
        // really sent.
        EXPECT_LE(done, static_cast<std::int64_t>(PackageBytes));
    }
    EXPECT_EQ(FilesInUpdates(), std::vector<std::string>{"quamel-42.apk.part"});

    // Destroying the server closes the connection, which turns the waiting transfer into a failed
    // one.
    Server.reset();
    ASSERT_TRUE(RunUntilLogged("[UpdateChecker] APK download failed: "));
    // The failure path has to remove the partial file as well, or it would stay on disk.
    EXPECT_TRUE(FilesInUpdates().empty());
    EXPECT_TRUE(updater.DownloadedApkPath().empty());
    EXPECT_EQ(Events.Ready, 0);
    // Nothing more will come of this update in this process; the banner offers the browser instead.
    EXPECT_EQ(Events.Failed, 1);
    EXPECT_TRUE(updater.PreparationFailed());
}

TEST_F(UpdateCheckerTest, AServerWithoutALengthReportsAnUnknownTotal)
{
    PlayHeadset(41);
    Serve(Offer(42));
    // A chunked reply carries no Content-Length, so listeners receive -1 as the total. Code that
    // shows a percentage has to test for it before dividing.
    TestHttpReply chunked = TestHttpReply::Text(200, Package);
    chunked.Chunked = true;
    Server->Reply(PackagePath, chunked);
    UpdateChecker& updater = StartUpdater();
    ASSERT_TRUE(RunUntil([&] { return !updater.DownloadedApkPath().empty(); }));
    for (const auto& [done, total] : Events.Progress)
        EXPECT_EQ(total, -1) << done;
    EXPECT_EQ(engine::Files::ReadBytes(updater.DownloadedApkPath()), Package);
}

TEST_F(UpdateCheckerTest, BadManifestsEndTheCheckWithTheirWarning)
{
    // The rows fail at successive steps: the HTTP status, the JSON syntax, the type of a member,
    // then the values. A version_code given as the string \"42\" counts as a parse failure,
    // whereas 0, an absent apk_url or a bare null parse well and are caught by the check for
    // required fields.
    const struct {
        TestHttpReply reply;
        const char* warning;
    } cases[] = {
        {TestHttpReply::Text(404, "gone"), "[UpdateChecker] manifest fetch failed: HTTP/1.1 404 Not Found"},
        {TestHttpReply::Text(200, "<html>"), "[UpdateChecker] manifest parse failed: "},
        {TestHttpReply::Text(200, R"({"version_code":"42","apk_url":"x"})"), "[UpdateChecker] manifest parse failed: "},
        {TestHttpReply::Text(200, R"({"version_code":0,"apk_url":"http://127.0.0.1:1/q.apk"})"),
         "[UpdateChecker] manifest missing required fields"},
        {TestHttpReply::Text(200, R"({"version_code":42})"), "[UpdateChecker] manifest missing required fields"},
        {TestHttpReply::Text(200, "null"), "[UpdateChecker] manifest missing required fields"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.warning);
        // Each row needs an engine of its own, because an updater left from the row before would
        // make the new one give way.
        Restart();
        // Restart ends the scripted headset, so it is played again; without it the updater would
        // see a desktop and skip the check. Version 1 is older than the 42 some rows name, so an
        // accepted manifest would show up as an update.
        PlayHeadset(1);
        Server->Reply(ManifestPath, test.reply);
        UpdateChecker& updater = StartUpdater();
        ASSERT_TRUE(RunUntilLogged(test.warning));
        EXPECT_FALSE(updater.LatestVersion().has_value());
        EXPECT_FALSE(updater.UpdateAvailable());
        EXPECT_FALSE(updater.ForceUpdateRequired());
        EXPECT_EQ(Events.Available, 0);
    }
}

TEST_F(UpdateCheckerTest, TheDisablePreferenceAndTheDesktopCheckNothing)
{
    // The preference has to be there before the updater starts. Version 1 against an offer of 42
    // would otherwise lead to a download.
    engine::Prefs::SetInt(UpdateChecker::PrefDisableKey, 1);
    PlayHeadset(1);
    Serve(Offer(42));
    StartUpdater();
    Step(1.0 / 72, 3);
    EXPECT_TRUE(Logged("[UpdateChecker] auto-update disabled"));

    Restart();
    // Clearing the preference leaves the platform as the only reason to skip; no headset is played
    // after the Restart.
    engine::Prefs::SetInt(UpdateChecker::PrefDisableKey, 0);
    StartUpdater();
    Step(1.0 / 72, 3);
    EXPECT_TRUE(Logged("[UpdateChecker] skipping (platform=" + engine::SystemInfo::KernelName() + ")"));
    // The server outlives Restart, so this covers both halves: neither updater sent a request.
    EXPECT_TRUE(Server->Requests().empty());
}

TEST_F(UpdateCheckerTest, AListenerThatThrowsIsLoggedAndTheDownloadGoesOn)
{
    PlayHeadset(41);
    Serve(Offer(42));
    UpdateChecker& updater = StartUpdater();
    // The announcement comes before the download in the same run, so an exception that escaped
    // from a listener would end the work. It is caught and logged with its type, and the package
    // still arrives.
    updater.OnUpdateAvailable.Subscribe([](const UpdateChecker::VersionInfo&) { throw std::runtime_error("boom"); });
    ASSERT_TRUE(RunUntil([&] { return !updater.DownloadedApkPath().empty(); }));
    EXPECT_TRUE(Logged("[UpdateChecker] available-subscriber threw: std::runtime_error: boom"));
}

TEST_F(UpdateCheckerTest, TheBootObjectStartsOneUpdaterThatAsksItsBackend)
{
    // The environment has to be set before Restart brings up the engine that reads it. The base
    // ends in a slash, yet the address logged below has just one before \"download\", so the
    // trailing slash is dropped when the two are joined.
    Environment = {{"QUAMEL_API_BASE", Server->Url("/")}, {"QUAMEL_USER_ID", "abcd1234"}};
    Restart();
    ScriptedDevice::Play().Scripted.VersionCode = 42;
    Serve(Offer(42));
    World().RegisterScene("Home", [](engine::World& world) { world.Create("content"); });
    // The scene creates only the boot object; the updater found below was added by it and not by
    // the test.
    World().RegisterScene("Boot",
                          [](engine::World& world) { world.Create("AppEntry").AddComponent<quamel::AppEntry>(); });
    World().LoadScene("Boot");
    ASSERT_TRUE(RunUntilLogged("[UpdateChecker] already on latest"));
    EXPECT_TRUE(Logged("[UpdateChecker] fetching " + Server->Url(ManifestPath)));
    EXPECT_EQ(World().ActiveSceneName(), "Home");
    // Home is active by now and the updater is still there, so it does not depend on the Boot
    // scene staying loaded.
    ASSERT_NE(UpdateChecker::Instance(), nullptr);

    // A second updater gives way to the first.
    UpdateChecker* first = UpdateChecker::Instance();
    World().Create("Another").AddComponent<UpdateChecker>();
    // One frame lets the removal of the second object take effect before it is looked up by name.
    Step();
    EXPECT_EQ(UpdateChecker::Instance(), first);
    EXPECT_EQ(World().FindObject("Another"), nullptr);
}

} // namespace
