/*
 * Feeds a known tone through SDL's disk driver as the microphone and counts the blocks that reach
 * the analyser. On its first frame the lip sync adds a bridge to its own object and hands it the
 * avatar; blocks of the captured ring then go to the bridge's analyser, which reports a volume for
 * each. Without an avatar neither the bridge nor the capture comes about.
 */
#include "Avatar/LipSync/LocalMicLipSync.h"
#include "../TinyVrmAvatar.h"
#include "Audio/AudioClip.h"
#include "Audio/LipSyncAnalyser.h"
#include "Audio/Microphone.h"
#include "Avatar/LipSync/Vrm10LipSyncBridge.h"
#include "Core/Context.h"
#include "support/EngineFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

using namespace quamel;
using avatar_test::TinyVrmAvatar;

namespace {

// SDL's disk driver captures from a file, in real time, as the one microphone.
class LocalMicLipSyncTest : public testing_support::EngineFixture {
protected:
    // Writes a 220 Hz sine of amplitude 0.25 as bare 32-bit floats at 48000 a second, with no
    // header. It must be called before the lip sync opens the microphone, as the driver and its
    // files are chosen through the environment.
    void UseDiskMicrophone(float seconds)
    {
        std::vector<float> spoken(static_cast<std::size_t>(seconds * 48000));
        for (std::size_t i = 0; i < spoken.size(); ++i)
            spoken[i] = 0.25F * std::sin(2 * std::numbers::pi_v<float> * 220 * static_cast<float>(i) / 48000);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before SDL can open it.
        std::ofstream(DataDir / "microphone.raw", std::ios::binary)
            .write(reinterpret_cast<const char*>(spoken.data()), static_cast<std::streamsize>(spoken.size() * 4));
        engine::Env::Set("SDL_AUDIODRIVER", "disk");
        engine::Env::Set("SDL_DISKAUDIOFILE", (DataDir / "speaker.raw").string());
        engine::Env::Set("SDL_DISKAUDIOFILEIN", (DataDir / "microphone.raw").string());
    }

    // With an avatar the holder becomes its child; with null it stands at the root and Vrm stays
    // null.
    LocalMicLipSync& AddMicLipSync(engine::vrm::VrmInstance* vrm)
    {
        auto& holder = World().Create("LocalLipSync", vrm ? &vrm->Object().Transform : nullptr);
        auto& mic = holder.AddComponent<LocalMicLipSync>();
        mic.Vrm = vrm;
        return mic;
    }
};

TEST_F(LocalMicLipSyncTest, EveryBlockOfItsOwnCaptureIsHeardAcrossTheSeamOfTheRing)
{
    UseDiskMicrophone(3);
    const TinyVrmAvatar avatar = TinyVrmAvatar::Make(World(), {{engine::vrm::ExpressionPreset::Aa}});
    LocalMicLipSync& mic = AddMicLipSync(avatar.Vrm);
    Step();
    auto* bridge = mic.Object().GetComponent<Vrm10LipSyncBridge>();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(bridge->Vrm.Get(), avatar.Vrm);
    int blocks = 0;
    bool heard = false;
    float quietest = 1;
    bridge->Analyser()->OnLipSyncUpdate.Subscribe([&](std::string_view, float volume) {
        ++blocks;
        // The device may open with a buffer or two of silence before the file's sound.
        heard = heard || volume > 0.1F;
        // Volumes count from the first audible block on. Without that, the opening silence would
        // hold the minimum near 0.
        if (heard)
            quietest = std::min(quietest, volume);
    });

    // A second and a half of capture goes once round the one-second ring and half way again.
    ASSERT_TRUE(RunUntil([&] { return mic.MicClip() && mic.MicClip()->LiveFramesWritten() > 72000; }, 20));
    EXPECT_TRUE(mic.OwnsMic());
    EXPECT_TRUE(Logged("[LocalMicLipSync] opened own mic (Home; no RoomSession) dev='" + mic.Device() + "'."));
    const auto written = mic.MicClip()->LiveFramesWritten();
    // One report is due per BlockSamples frames written. A few blocks may be missing or still
    // under way, but a block lost or heard twice at every wrap or frame would go past the
    // tolerance of 4.
    EXPECT_NEAR(blocks, static_cast<double>(written) / LocalMicLipSync::BlockSamples, 4);
    // The volume is a root mean square, for a sine its amplitude over the square root of 2: about
    // 0.177. A block partly made of silence would come out lower.
    EXPECT_NEAR(quietest, 0.25F / std::numbers::sqrt2_v<float>, 0.01F) << "every block is a whole piece of the tone";

    // The name is copied first, so the recording can still be asked about after the lip sync has
    // let go of it.
    const std::string device = mic.Device();
    mic.SetEnabled(false);
    EXPECT_FALSE(engine::Microphone::IsRecording(device)) << "its own capture ends with it";
    EXPECT_FALSE(mic.MicClip());
}

TEST_F(LocalMicLipSyncTest, WithoutAnAvatarItSaysSoAndListensToNothing)
{
    LocalMicLipSync& mic = AddMicLipSync(nullptr);
    Step(1.0 / 72, 3);
    EXPECT_TRUE(Logged("[LocalMicLipSync] Vrm reference is null; cannot bind visemes."));
    EXPECT_EQ(mic.Object().GetComponent<Vrm10LipSyncBridge>(), nullptr);
    EXPECT_FALSE(mic.MicClip());
}

} // namespace
