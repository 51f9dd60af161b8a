/*
 * Checks the device bridge in its two forms: the desktop one, which refuses what it cannot do, and
 * the scripted headset, which records calls and fails where told. ScriptedDevice::Play puts a new
 * headset in place of the current bridge and returns it, and a test then scripts it, calls it as a
 * client would, and reads its records. An install goes through a session: open the stream, write,
 * sync, close, commit, and then wait for a result that arrives as an event on a later frame.
 */
#include "Device/DeviceBridge.h"
#include "Device/ScriptedDevice.h"
#include "Device/SystemInfo.h"
#include "support/EngineFixture.h"

using engine::DeviceBridge;
using engine::DeviceError;
using engine::PackageInstallResult;
using engine::PackageInstallStatus;
using engine::ScriptedDevice;

namespace {

class DeviceBridgeTest : public testing_support::EngineFixture {};

TEST_F(DeviceBridgeTest, TheDesktopSaysWhatItLacks)
{
    // No headset has been played in this test, so Current gives the desktop bridge. Questions get
    // a plain negative answer, while actions and the version code throw DeviceError.
    DeviceBridge& desktop = DeviceBridge::Current();
    EXPECT_FALSE(desktop.IsHeadset());
    EXPECT_EQ(desktop.SecureDeviceId(), std::nullopt);
    EXPECT_EQ(desktop.PlatformName(), engine::SystemInfo::KernelName());
    EXPECT_NE(desktop.PlatformName(), DeviceBridge::AndroidPlatform);
    EXPECT_FALSE(desktop.CanRequestPackageInstalls());
    EXPECT_THROW(desktop.InstalledVersionCode(), DeviceError);
    EXPECT_THROW(desktop.OpenInstallPermissionSettings(), DeviceError);
    EXPECT_THROW(desktop.CreateInstallSession(1), DeviceError);
    EXPECT_THROW(desktop.OpenUrl("https://example.org/q.apk"), DeviceError);
}

TEST_F(DeviceBridgeTest, OnlyWebUrlsReachTheBrowser)
{
    ScriptedDevice& headset = ScriptedDevice::Play();
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://example.org/q.apk", true},
        {"HTTP://127.0.0.1:8000/download/quamel.apk", true},
        {"http://", false},
        {"file:///sdcard/quamel.apk", false},
        {"intent://settings#Intent;end", false},
        {"javascript:alert(1)", false},
        {" https://example.org", false},
        {"", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url);
        // The static check and OpenUrl are tested together so that they cannot drift apart: a URL
        // that the check refuses must also make OpenUrl throw.
        EXPECT_EQ(DeviceBridge::IsWebUrl(test.url), test.opened);
        if (test.opened)
            EXPECT_NO_THROW(headset.OpenUrl(test.url));
        else
            EXPECT_THROW(headset.OpenUrl(test.url), DeviceError);
    }
    // The whole list is compared, so a refused URL that was recorded before the throw would show
    // up here. The upper-case scheme is passed on unchanged.
    EXPECT_EQ(headset.OpenedUrls,
              (std::vector<std::string>{"https://example.org/q.apk", "HTTP://127.0.0.1:8000/download/quamel.apk"}));
}

TEST_F(DeviceBridgeTest, ThePlatformNameFollowsTheInstalledBridge)
{
    // Before a headset is played the name is the kernel's; afterwards the same static call asks
    // the new bridge.
    EXPECT_EQ(engine::SystemInfo::PlatformName(), engine::SystemInfo::KernelName());
    ScriptedDevice::Play();
    EXPECT_EQ(engine::SystemInfo::PlatformName(), "Android");
}

TEST_F(DeviceBridgeTest, AScriptedSessionRecordsThePackageAndFailsWhereTold)
{
    ScriptedDevice& headset = ScriptedDevice::Play();
    // The session and the stream are both told 5 bytes, the length of "hello".
    auto session = headset.CreateInstallSession(5);
    const std::uint8_t bytes[] = {'h', 'e', 'l', 'l', 'o'};
    EXPECT_THROW(session->Write(bytes), DeviceError); // nothing may be written before the stream is open
    session->OpenWrite("quamel.apk", 0, 5);
    session->Write(bytes);
    session->Fsync();
    session->CloseWrite();
    session->Commit({"com.quamel.app.INSTALL_RESULT", "com.quamel.app.InstallResultReceiver", 0});
    ASSERT_EQ(headset.Sessions.size(), 1U);
    // The device keeps its own record of the session, in order of creation, so the test can read
    // what happened without asking the session object.
    const auto& recorded = headset.Sessions[0];
    EXPECT_EQ(recorded.Bytes, "hello");
    EXPECT_EQ(recorded.DeclaredBytes, 5);
    EXPECT_TRUE(recorded.Fsynced && recorded.Closed && recorded.Committed && !recorded.Abandoned);
    EXPECT_EQ(recorded.Target.ReceiverClass, "com.quamel.app.InstallResultReceiver");

    // The failure is scripted after the first session has committed, so it strikes only the
    // second. Its stream still opens, which shows that just the named step fails.
    headset.Scripted.FailAt = ScriptedDevice::FailingStep::Commit;
    auto failing = headset.CreateInstallSession(5);
    EXPECT_NE(failing->Id(), session->Id());
    failing->OpenWrite("quamel.apk", 0, 5);
    EXPECT_THROW(failing->Commit({}), DeviceError);
    // A failed commit leaves the session open to being abandoned, and the record must then show it
    // as abandoned and not as committed.
    failing->Abandon();
    EXPECT_TRUE(headset.Sessions[1].Abandoned);
    EXPECT_FALSE(headset.Sessions[1].Committed);
}

TEST_F(DeviceBridgeTest, AnInstallResultArrivesOnALaterFrameWithTheCommittedAction)
{
    ScriptedDevice& headset = ScriptedDevice::Play();
    auto session = headset.CreateInstallSession(1);
    // The action given here is what the result must carry later; DeliverInstallResult itself is
    // passed only the session, the status and the message.
    session->Commit({"com.quamel.app.INSTALL_RESULT", "com.quamel.app.InstallResultReceiver", 0});
    std::vector<PackageInstallResult> results;
    headset.OnPackageInstallResult.Subscribe([&](const PackageInstallResult& result) { results.push_back(result); });

    headset.DeliverInstallResult(session->Id(), PackageInstallStatus::FailureConflict, "signatures differ");
    // The result is queued and not sent from inside the call, so a subscriber runs only once a
    // frame has stepped.
    EXPECT_TRUE(results.empty());
    Step();
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].Action, "com.quamel.app.INSTALL_RESULT");
    EXPECT_EQ(results[0].SessionId, session->Id());
    EXPECT_EQ(engine::PackageInstallStatusName(results[0].Status), "STATUS_FAILURE_CONFLICT");
    EXPECT_EQ(results[0].Message, "signatures differ");

    // A verdict still on its way when the device is replaced goes nowhere.
    headset.DeliverInstallResult(session->Id(), PackageInstallStatus::Success, "");
    ScriptedDevice::Play();
    Step();
    EXPECT_EQ(results.size(), 1U);
}

TEST_F(DeviceBridgeTest, StatusNamesCoverThePlatformsCodes)
{
    // The three known codes are the pending value below zero and both ends of the range 0 to 8. An
    // unknown code keeps its number in the name, so a log still tells which one came.
    EXPECT_EQ(engine::PackageInstallStatusName(-1), "STATUS_PENDING_USER_ACTION");
    EXPECT_EQ(engine::PackageInstallStatusName(0), "STATUS_SUCCESS");
    EXPECT_EQ(engine::PackageInstallStatusName(8), "STATUS_FAILURE_TIMEOUT");
    EXPECT_EQ(engine::PackageInstallStatusName(42), "STATUS_UNKNOWN(42)");
}

} // namespace
