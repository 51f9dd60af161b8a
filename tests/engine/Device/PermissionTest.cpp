#include "Core/Time.h"
#include "Device/ScriptedDeviceBridge.h"
#include "Device/SystemInfo.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class PermissionTest : public testing_support::EngineFixture {
protected:
    ScriptedDeviceBridge& PlayHeadset()
    {
        auto bridge = std::make_unique<ScriptedDeviceBridge>();
        ScriptedDeviceBridge& played = *bridge;
        DeviceBridge::Install(std::move(bridge));
        return played;
    }

    /// Asks for the microphone if need be, then polls twice a second, as a caller waiting for the user does, and
    /// gives the seconds until it was granted, or none within `limit`.
    std::optional<double> WaitForMicrophone(double limit)
    {
        DeviceBridge& bridge = DeviceBridge::Current();
        const double start = Time::Realtime();
        if (!bridge.HasPermission(DeviceBridge::RecordAudioPermission))
            bridge.RequestPermission(DeviceBridge::RecordAudioPermission);
        while (!bridge.HasPermission(DeviceBridge::RecordAudioPermission)) {
            if (Time::Realtime() - start >= limit)
                return std::nullopt;
            Step(0.5);
        }
        return Time::Realtime() - start;
    }
};

TEST_F(PermissionTest, TheDesktopGrantsTheMicrophoneWithoutAsking)
{
    EXPECT_TRUE(DeviceBridge::Current().HasPermission(DeviceBridge::RecordAudioPermission));
    EXPECT_EQ(WaitForMicrophone(30), 0.0);
}

TEST_F(PermissionTest, AHeadsetAnswersAsItsUserIsScriptedTo)
{
    struct Case {
        const char* name;
        ScriptedDeviceBridge::Answer answer;
        std::optional<double> grantedAfter;
        int requests;
    };
    const Case cases[] = {
        {"granted before", ScriptedDeviceBridge::Answer::Granted(), 0.0, 0},
        {"granted when asked", ScriptedDeviceBridge::Answer{}, 0.0, 1},
        {"refused", ScriptedDeviceBridge::Answer::Denied(), std::nullopt, 1},
        {"granted after 3 s", ScriptedDeviceBridge::Answer::GrantedAfter(3), 3.0, 1},
        {"granted too late", ScriptedDeviceBridge::Answer::GrantedAfter(45), std::nullopt, 1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        ScriptedDeviceBridge& headset = PlayHeadset();
        headset.Script(std::string(DeviceBridge::RecordAudioPermission), each.answer);
        const std::optional<double> granted = WaitForMicrophone(30);
        ASSERT_EQ(granted.has_value(), each.grantedAfter.has_value());
        if (granted)
            EXPECT_NEAR(*granted, *each.grantedAfter, 0.01);
        EXPECT_EQ(headset.Requests(DeviceBridge::RecordAudioPermission), each.requests);
    }
}

TEST_F(PermissionTest, APermissionNobodyScriptedIsRefusedAndOthersAreUntouched)
{
    ScriptedDeviceBridge& headset = PlayHeadset();
    headset.Script("android.permission.CAMERA", ScriptedDeviceBridge::Answer::Granted());
    EXPECT_EQ(WaitForMicrophone(5), std::nullopt);
    EXPECT_EQ(headset.Requests(DeviceBridge::RecordAudioPermission), 1);
    EXPECT_TRUE(headset.HasPermission("android.permission.CAMERA"));
    EXPECT_EQ(headset.Requests("android.permission.CAMERA"), 0);
}

} // namespace
