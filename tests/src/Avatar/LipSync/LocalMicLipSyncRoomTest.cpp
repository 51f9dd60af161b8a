/*
 * Lets the lip sync open a microphone of its own, then enters a room and checks that it moves over
 * to the room's capture and gives up ownership. Whoever owns the capture ends it, so disabling the
 * lip sync afterwards must not stop the room's recording.
 */
#include "../TinyVrmAvatar.h"
#include "Audio/AudioClip.h"
#include "Audio/Microphone.h"
#include "Avatar/LipSync/LocalMicLipSync.h"
#include "src/InRoom/Session/RoomSessionFixture.h"
#include "support/TestWebSocketServer.h"

#include <gtest/gtest.h>

using namespace quamel;

namespace {

class LocalMicLipSyncRoomTest : public session_testing::RoomSessionFixture {};

TEST_F(LocalMicLipSyncRoomTest, EnteringARoomSwitchesFromItsOwnCaptureToTheRooms)
{
    testing_support::TestWebSocketServer signaling;
    // Both variables are set before Restart, so the restarted engine comes up with SDL's dummy
    // audio driver and no real device is needed.
    Environment["SDL_AUDIODRIVER"] = "dummy";
    Environment[RoomSession::ToneVariable] = "capture";
    Restart();
    World().RegisterScene(RoomSession::HomeScene, [](engine::World&) {});
    const avatar_test::TinyVrmAvatar avatar =
        avatar_test::TinyVrmAvatar::Make(World(), {{engine::vrm::ExpressionPreset::Aa}});
    auto& mic = World().Create("LocalLipSync", &avatar.Root->Transform).AddComponent<LocalMicLipSync>();
    mic.Vrm = avatar.Vrm;
    ASSERT_TRUE(RunUntil([&] { return mic.OwnsMic(); }));
    // Kept for comparison, since MicClip returns another clip after the switch.
    const auto ownClip = mic.MicClip();

    ServeTicket(Ticket(signaling.Url("/signal")));
    HandOver("123456");
    RoomSession& session = Start(false);
    ASSERT_TRUE(WaitFor([&] { return session.MicClip() != nullptr; }));
    // The switch is not immediate once the session has a clip, so frames are run until both give
    // the same one.
    ASSERT_TRUE(RunUntil([&] { return mic.MicClip() == session.MicClip(); }, 5));
    EXPECT_NE(mic.MicClip(), ownClip);
    EXPECT_FALSE(mic.OwnsMic());
    EXPECT_EQ(mic.Device(), session.MicDevice());

    // The capture is the room's now: switching off leaves it running.
    mic.SetEnabled(false);
    EXPECT_TRUE(engine::Microphone::IsRecording(session.MicDevice()));
}

} // namespace
