#include "Core/Json.h"
#include "InRoom/Session/RoomSession.h"
#include "InRoom/Voice/MicCapture.h"
#include "InRoom/Voice/PushToTalk.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "Net/Http.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "src/InRoom/Session/RoomSessionFixture.h"
#include "support/StandInProcess.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace quamel;

namespace {

// Places in the simulated headset's controller array. The primary button is A on the right hand
// and X on the left.
constexpr int RightHand = 1;
constexpr int LeftHand = 0;

/// The local mute as the user works it: the flag, push-to-talk on the primary buttons, and the published
/// microphone that follows them.
class MicMuteTest : public session_testing::RoomSessionFixture {
protected:
    // Builds the flag and push-to-talk without a room or a microphone, which is enough for the
    // test of the flag alone.
    MicMuteTest()
    {
        Headset = &PlaySimulatedHeadset();
        engine::Object& voices = World().Create("Voice");
        Voice = &voices.AddComponent<SpatialVoice>();
        Ptt = &voices.AddComponent<PushToTalk>();
        Ptt->Voice = Voice;
    }

    // Changes only the primary button's bit, so other buttons keep their state. The frame at the
    // end lets push-to-talk see the change before the caller checks anything.
    void Hold(int hand, bool down)
    {
        engine::ControllerState& controller = Headset->Script().Controllers[hand];
        controller.Active = true;
        if (down)
            controller.Buttons |= static_cast<std::uint32_t>(engine::XrButton::Primary);
        else
            controller.Buttons &= ~static_cast<std::uint32_t>(engine::XrButton::Primary);
        Step();
    }

    /// What the stand-in's host hears of the microphone now: the tone's amplitude in its latest half second.
    float HostToneLevel(const std::string& standIn)
    {
        engine::HttpRequest request;
        request.Url = standIn + "/_standin/host";
        const auto operation = engine::Http::Send(request);
        // A query that does not finish gives -1 and not 0, so that it cannot pass for silence.
        if (!RunUntil([&] { return operation->Done(); }, 5, 0))
            return -1;
        const auto state = nlohmann::json::parse(operation->Response().Body, nullptr, false);
        // The first session found answers for the host, as the test has a single player. With no
        // session yet, the level is 0.
        for (const auto& room : state.value("rooms", nlohmann::json::array()))
            for (const auto& session : room.value("sessions", nlohmann::json::array()))
                return session["microphone"].value("tone_level", 0.0F);
        return 0;
    }

    // Belongs to the simulated device of the current run and has to be fetched again after a
    // restart.
    engine::SimulatedDevice* Headset = nullptr;
    engine::Ref<SpatialVoice> Voice;
    engine::Ref<PushToTalk> Ptt;
};

// A press remembers the flag and clears it, and the release writes the remembered value back. In
// the last case the flag is false, stays false on the press, is toggled to true while held, and
// returns to false on the release.
TEST_F(MicMuteTest, PushToTalkSpeaksThroughAMuteAndPutsBackWhatWasThereAtThePress)
{
    struct Case {
        const char* Name;
        bool MutedBefore;
        int Hand;
        bool ToggleWhileHeld;
        bool MutedAfter;
    };
    const Case cases[] = {
        {"muted, A held", true, RightHand, false, true},
        {"muted, X held", true, LeftHand, false, true},
        {"unmuted: nothing changes", false, RightHand, false, false},
        {"a mute toggled while held is undone", true, RightHand, true, true},
        {"an unmute toggled while held is undone too", false, LeftHand, true, false},
    };
    for (const Case& c : cases) {
        // Set afresh for each case, since the cases share one voice and one push-to-talk.
        Voice->MuteSelf = c.MutedBefore;
        Hold(c.Hand, true);
        EXPECT_FALSE(Voice->MuteSelf) << c.Name << ": live while held";
        EXPECT_TRUE(Ptt->Held()) << c.Name;
        if (c.ToggleWhileHeld) {
            Voice->MuteSelf = !Voice->MuteSelf;
            // A frame passes with the toggled flag still under a held button, so the release comes
            // later than the toggle.
            Step();
        }
        Hold(c.Hand, false);
        EXPECT_EQ(Voice->MuteSelf, c.MutedAfter) << c.Name;
    }

    // Switched off mid-press, the release never comes; the mute comes back all the same.
    Voice->MuteSelf = true;
    // The flag is now off because of the press. Disabling the component has to restore it at once,
    // without a frame.
    Hold(RightHand, true);
    Ptt->SetEnabled(false);
    EXPECT_TRUE(Voice->MuteSelf);
}

TEST_F(MicMuteTest, TheHostHearsTheMicrophoneUnlessMutedAndThroughPushToTalk)
{
    // SDL's dummy driver needs no sound hardware. Both variables are set before the restart, so
    // that the restarted engine starts with them.
    Environment["SDL_AUDIODRIVER"] = "dummy";
    Environment[RoomSession::ToneVariable] = "1";
    Restart();
    World().RegisterScene(RoomSession::HomeScene, [](engine::World&) {});
    // The headset, voice and push-to-talk made by the constructor belong to the world before the
    // restart, so they are all set up again.
    Headset = &PlaySimulatedHeadset();
    testing_support::StandInProcess standIn(DataDir / "standin-stderr.log");
    HandOver("123456", standIn.Url);
    RoomSession& session = Start(/*withOverlay=*/false);
    engine::Object& voices = World().Create("Voice");
    Voice = &voices.AddComponent<SpatialVoice>();
    Ptt = &voices.AddComponent<PushToTalk>();
    Ptt->Voice = Voice;
    auto& mic = voices.AddComponent<MicCapture>();
    mic.Voice = Voice;
    mic.Room = &session;

    // Publishing takes several exchanges with the host, so the test waits for it before it judges
    // any sound.
    ASSERT_TRUE(WaitFor([&] { return Logged("[RoomSession] mic published (enabled=True)"); }));
    EXPECT_TRUE(WaitFor([&] { return mic.IsStarted(); }));
    constexpr float ToneAmplitude = 0.4F;
    // The host judges each half second it hears, so a change shows within a second or two.
    const auto hears = [&](bool tone) {
        // Asks again and again for up to 20 seconds, because a change needs time to reach the
        // host. The tone counts as heard between 0.3 and 0.5, and silence lies below 0.02. The
        // lower bound of 0 rules out the -1 of a failed query.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            // The condition never holds, so this simply keeps frames running for a tenth of a
            // second between queries.
            RunUntil([] { return false; }, 0.1, 0);
            const float level = HostToneLevel(standIn.Url);
            if (tone ? std::abs(level - ToneAmplitude) < 0.1F : level >= 0 && level < 0.02F)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(hears(true)) << "the tone reaches the host";
    EXPECT_EQ(CountLogged("[MicCapture] mic enabled"), 0) << "nothing is sent before the first mute";

    Voice->MuteSelf = true;
    EXPECT_TRUE(hears(false)) << "muted, the host hears silence";
    EXPECT_TRUE(Logged("[MicCapture] mic enabled -> False"));
    // The session's own state has to follow the flag too, not just the sound.
    EXPECT_FALSE(session.MicrophoneEnabled());

    // The mute is still set, so the tone can return only through the held button, and the release
    // must silence it again.
    Hold(RightHand, true);
    EXPECT_TRUE(hears(true)) << "push-to-talk speaks through the mute";
    Hold(RightHand, false);
    EXPECT_TRUE(hears(false));
}

} // namespace
