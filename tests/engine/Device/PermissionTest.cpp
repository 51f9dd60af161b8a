/*
 * Checks how a caller gets the microphone permission: it looks, asks once if need be, then polls
 * until the permission is there or its patience runs out. WaitForMicrophone plays that caller
 * against the current bridge, which is the desktop's or a scripted headset whose user answers at
 * once, later or not at all. Waiting is done by stepping the engine, and the device counts the
 * requests it was sent.
 */
#include "Core/Time.h"
#include "Device/DeviceBridge.h"
#include "Device/ScriptedDevice.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

class PermissionTest : public testing_support::EngineFixture {
protected:
    /// Asks for the microphone if need be, then polls twice a second, as a caller waiting for the user does, and
    /// gives the seconds until it was granted, or none within `limit`.
    std::optional<double> WaitForMicrophone(double limit)
    {
        DeviceBridge& bridge = DeviceBridge::Current();
        const double start = Time::Realtime();
        if (!bridge.HasPermission(DeviceBridge::RecordAudioPermission))
            bridge.RequestPermission(DeviceBridge::RecordAudioPermission);
        while (!bridge.HasPermission(DeviceBridge::RecordAudioPermission)) {
            // The limit is tested after a failed look at the permission, so one that is granted
            // exactly at the limit still counts as granted.
            if (Time::Realtime() - start >= limit)
                return std::nullopt;
            // The test counts on this step moving Time::Realtime by half a second: a grant after 3
            // s is seen after six steps, and a limit of 30 s is reached after sixty.
            Step(0.5);
        }
        return Time::Realtime() - start;
    }
};

TEST_F(PermissionTest, TheDesktopGrantsTheMicrophoneWithoutAsking)
{
    EXPECT_TRUE(DeviceBridge::Current().HasPermission(DeviceBridge::RecordAudioPermission));
    // Exactly zero, because the loop is not entered and the clock is not stepped.
    EXPECT_EQ(WaitForMicrophone(30), 0.0);
}

TEST_F(PermissionTest, AHeadsetAnswersAsItsUserIsScriptedTo)
{
    struct Case {
        const char* name;
        ScriptedDevice::PermissionAnswer answer;
        std::optional<double> grantedAfter;
        int requests;
    };
    // A grant from before needs no request; the other answers take exactly one, however long the
    // polling goes on. A grant after 45 s falls outside the 30 s wait and so looks like a refusal.
    const Case cases[] = {
        {"granted before", ScriptedDevice::PermissionAnswer::Granted(), 0.0, 0},
        {"granted when asked", ScriptedDevice::PermissionAnswer{}, 0.0, 1},
        {"refused", ScriptedDevice::PermissionAnswer::Denied(), std::nullopt, 1},
        {"granted after 3 s", ScriptedDevice::PermissionAnswer::GrantedAfter(3), 3.0, 1},
        {"granted too late", ScriptedDevice::PermissionAnswer::GrantedAfter(45), std::nullopt, 1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // A new device for each case starts the count of requests again from zero.
        ScriptedDevice& headset = ScriptedDevice::Play();
        headset.Scripted.Permissions[std::string(DeviceBridge::RecordAudioPermission)] = each.answer;
        const std::optional<double> granted = WaitForMicrophone(30);
        ASSERT_EQ(granted.has_value(), each.grantedAfter.has_value());
        if (granted)
            EXPECT_NEAR(*granted, *each.grantedAfter, 0.01);
        EXPECT_EQ(headset.PermissionRequests(DeviceBridge::RecordAudioPermission), each.requests);
    }
}

TEST_F(PermissionTest, APermissionNobodyScriptedIsRefusedAndOthersAreUntouched)
{
    ScriptedDevice& headset = ScriptedDevice::Play();
    EXPECT_TRUE(headset.HasPermission(DeviceBridge::RecordAudioPermission)) << "a headset grants the microphone";
    // Assigning the map drops the microphone's default entry as well, which turns its answer from
    // granted to refused.
    headset.Scripted.Permissions = {{"android.permission.CAMERA", ScriptedDevice::PermissionAnswer::Granted()}};
    EXPECT_EQ(WaitForMicrophone(5), std::nullopt);
    EXPECT_EQ(headset.PermissionRequests(DeviceBridge::RecordAudioPermission), 1);
    EXPECT_TRUE(headset.HasPermission("android.permission.CAMERA"));
    EXPECT_EQ(headset.PermissionRequests("android.permission.CAMERA"), 0);
}

} // namespace
