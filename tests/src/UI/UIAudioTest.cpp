/*
 * Checks the bank of generated interface sounds from three sides: its lifetime, the samples in its
 * clips, and what is heard when they play. The bank hangs under the main camera, so a test calls
 * MainCamera before it asks Get for one. Clips are read by index in the order of the table of
 * expected lengths and peaks. The mix fixture adds offline output, which turns playback into
 * samples that can be measured.
 */
#include "UI/UIAudio.h"

#include "Audio/AudioClip.h"
#include "Audio/AudioOutput.h"
#include "Audio/AudioSource.h"
#include "Core/Time.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "support/EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quamel;

namespace {

constexpr int Rate = 48000;

// Copies the whole clip from sample 0. The buffer has one float per frame, which is enough because
// the clips are checked to be mono.
std::vector<float> SamplesOf(const engine::AudioClip& clip)
{
    std::vector<float> samples(static_cast<std::size_t>(clip.Samples()));
    clip.GetData(samples, 0);
    return samples;
}

// The largest absolute sample, or 0 for an empty buffer.
float Peak(const std::vector<float>& samples)
{
    float peak = 0;
    for (float sample : samples)
        peak = std::max(peak, std::abs(sample));
    return peak;
}

/// A mono 32-bit float WAV, to listen to or to measure with an audio tool.
void WriteWav(const std::filesystem::path& path, const std::vector<float>& samples)
{
    std::ofstream out(path, std::ios::binary);
    const auto put32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const auto put16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(float));
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the format chunk and 8
    // for the data header make 36, plus the samples.
    put32(36 + bytes);
    out.write("WAVEfmt ", 8);
    put32(16);
    put16(3); // IEEE float
    put16(1);
    put32(Rate);
    // Bytes per second: one channel of 4-byte samples.
    put32(Rate * 4);
    put16(4);
    put16(32);
    out.write("data", 4);
    put32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), bytes);
}

class UIAudioTest : public testing_support::EngineFixture {
protected:
    // The tag is what makes this camera the main one, under which Get places the bank.
    engine::Object& MainCamera()
    {
        engine::Object& head = World().Create("CenterEyeAnchor");
        head.Tag = engine::Camera::MainTag;
        head.AddComponent<engine::Camera>();
        return head;
    }
};

TEST_F(UIAudioTest, GetMakesOneBankUnderTheMainCameraAndNoneWithoutOne)
{
    EXPECT_EQ(UIAudio::Get(), nullptr);
    EXPECT_EQ(World().FindObject("[QUAMEL_UIAudio]"), nullptr);

    engine::Object& head = MainCamera();
    UIAudio* bank = UIAudio::Get();
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(bank->Object().Name, "[QUAMEL_UIAudio]");
    EXPECT_EQ(bank->Object().Transform.Parent(), &head.Transform);
    EXPECT_EQ(UIAudio::Get(), bank);
    EXPECT_EQ(CountLogged("[UIAudio] initialized — sampleRate=48000 clips=7"), 1);

    // A second bank made by hand removes its whole object within a frame, and neither replaces the
    // first nor logs another initialization.
    World().Create("Second").AddComponent<UIAudio>();
    Step();
    EXPECT_EQ(World().FindObject("Second"), nullptr);
    EXPECT_EQ(UIAudio::Get(), bank);
    EXPECT_EQ(CountLogged("[UIAudio] initialized"), 1);

    // Once the bank is destroyed, Get must build a new one rather than return the old pointer.
    engine::Destroy(&bank->Object());
    Step();
    UIAudio* next = UIAudio::Get();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(World().FindObject("[QUAMEL_UIAudio]"), nullptr);
}

TEST_F(UIAudioTest, EverySoundIsBuiltWithItsLengthAndStaysWithinItsPeak)
{
    MainCamera();
    const UIAudio* bank = UIAudio::Get();
    ASSERT_NE(bank, nullptr);

    struct Expected {
        const char* Name;
        int Frames;
        float Peak;
    };
    // Lengths are in frames at 48000 a second, so 1680 is 35 ms and 96000 is 2 s. The ambience
    // sums three partials weighted 1, 0.6 and 0.35, so its bound of 0.117 is what they would reach
    // if they peaked together.
    const Expected table[] = {
        {"UI_Hover", 1680, 0.08F},
        {"UI_Click", 4320, 0.24F},
        {"UI_Step", 2880, 0.14F},
        {"UI_Success", 13440, 0.32F},
        {"UI_Error", 10560, 0.2F},
        {"UI_Ambience", 96000, 0.06F * (1 + 0.6F + 0.35F)},
        {"UI_ModalOpen", 5280 + 9120, 0.22F},
    };
    ASSERT_EQ(bank->Clips().size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        const engine::AudioClip& clip = *bank->Clips()[i];
        SCOPED_TRACE(table[i].Name);
        EXPECT_EQ(clip.Name(), table[i].Name);
        EXPECT_EQ(clip.Channels(), 1);
        EXPECT_EQ(clip.Frequency(), Rate);
        EXPECT_EQ(clip.Samples(), table[i].Frames);
        const std::vector<float> samples = SamplesOf(clip);
        // A clip starts from exact silence, so playback begins without a click.
        EXPECT_EQ(samples.front(), 0.0F);
        EXPECT_LE(Peak(samples), table[i].Peak + 1e-6F);
        // The lower bound catches a clip that is silent or far too quiet, which the upper bound
        // would let through.
        EXPECT_GT(Peak(samples), table[i].Peak * 0.5F);
    }
}

TEST_F(UIAudioTest, TheHoverRisesOverFiveMillisecondsAndTheErrorSquareFollowsItsSquaredEnvelope)
{
    MainCamera();
    const UIAudio* bank = UIAudio::Get();
    ASSERT_NE(bank, nullptr);

    // The hover: 240 samples of attack, then straight into 1440 of release, never above its squared envelope.
    const std::vector<float> hover = SamplesOf(*bank->Clips()[0]);
    for (int i = 0; i < 1680; ++i) {
        // The squared gain is the envelope. At sample 960 the gain is 1 - 720/1440 = 0.5, so the
        // bound is 0.08 * 0.25 = 0.02. This is an upper limit only, as the wave itself swings
        // through zero.
        const float gain = i < 240 ? i / 240.0F : std::max(0.0F, 1.0F - (i - 240) / 1440.0F);
        ASSERT_LE(std::abs(hover[i]), 0.08F * gain * gain + 1e-6F) << "sample " << i;
    }

    // The error: a square wave, so every sample's size is the envelope itself.
    const std::vector<float> error = SamplesOf(*bank->Clips()[4]);
    // The release takes up everything after the 240 samples of attack, so there is no sustained
    // part between them.
    const int release = 10320;
    for (int i = 0; i < 10560; ++i) {
        // Counts samples into the release, and is zero or less during the attack. At sample 5400
        // it is 5160, the gain is 0.5 and the size is 0.2 * 0.25 = 0.05.
        const int k = i - (10560 - release);
        const float gain = i < 240 ? i / 240.0F : (k > 0 ? std::max(0.0F, 1.0F - static_cast<float>(k) / release) : 1);
        ASSERT_NEAR(std::abs(error[i]), 0.2F * gain * gain, 1e-6F) << "sample " << i;
    }
    // The attack ends at full gain exactly where the release begins.
    EXPECT_NEAR(std::abs(error[240]), 0.2F, 1e-6F);

    // The chime's notes each start from silence, end to end.
    const std::vector<float> success = SamplesOf(*bank->Clips()[3]);
    // Notes start every 3840 samples, or 80 ms. The sample just before a start must be nearly
    // silent as well, or the join would be heard.
    EXPECT_EQ(success[3840], 0.0F);
    EXPECT_EQ(success[7680], 0.0F);
    EXPECT_LT(std::abs(success[3839]), 1e-3F);

    // The ambience loops without a seam: its last sample leads back into its first.
    const std::vector<float> ambience = SamplesOf(*bank->Clips()[5]);
    EXPECT_LT(std::abs(ambience.back() - ambience.front()), 0.005F);

    // The files are written only when the variable names a folder, and no check depends on them.
    if (const char* folder = std::getenv("QUAMEL_TEST_PICTURES")) {
        WriteWav(std::filesystem::path(folder) / "ui-success.wav", success);
        WriteWav(std::filesystem::path(folder) / "ui-error.wav", error);
        WriteWav(std::filesystem::path(folder) / "ui-ambience.wav", ambience);
    }
}

TEST_F(UIAudioTest, TheAmbienceFadesInOverAQuarterSecondAndStopsOnceFadedOut)
{
    MainCamera();
    UIAudio* bank = UIAudio::Get();
    ASSERT_NE(bank, nullptr);
    const engine::AudioSource& ambience = *bank->AmbienceSource();
    Step(); // the first frame has no length
    EXPECT_FALSE(ambience.IsPlaying());
    EXPECT_EQ(ambience.Volume, 0.0F);

    bank->StartLoadingAmbience();
    EXPECT_TRUE(ambience.IsPlaying());
    EXPECT_EQ(ambience.Clip->Name(), "UI_Ambience");
    EXPECT_TRUE(ambience.Loop);
    // The fade runs to 0.1 in 0.25 s, or 0.4 a second, so two frames of 0.05 s give 0.04. Four
    // more would reach 0.12, and the volume holds at 0.1.
    Step(0.05, 2);
    EXPECT_NEAR(ambience.Volume, 0.04F, 1e-5F);
    Step(0.05, 4);
    EXPECT_FLOAT_EQ(ambience.Volume, 0.1F);

    // A start during the fade-out turns it back up on the playing clip.
    bank->StopLoadingAmbience();
    Step(0.05, 2);
    EXPECT_NEAR(ambience.Volume, 0.06F, 1e-5F);
    bank->StartLoadingAmbience();
    // One frame of fading in adds 0.02 to the 0.06 that was left, so the fade resumes from the
    // current volume and not from 0.
    Step(0.05);
    EXPECT_NEAR(ambience.Volume, 0.08F, 1e-5F);
    EXPECT_TRUE(ambience.IsPlaying());
    Step(0.05);

    bank->StopLoadingAmbience();
    const double stoppedAt = engine::Time::Unscaled();
    // The source keeps playing through the fade-out and stops near its end. The tolerance allows
    // for the stop falling on a frame boundary.
    ASSERT_TRUE(RunUntil([&] { return !ambience.IsPlaying(); }, 5));
    EXPECT_NEAR(engine::Time::Unscaled() - stoppedAt, 0.25, 0.03);
    EXPECT_LE(ambience.Volume, 0.001F);

    // A source that has come to a full stop can be started again.
    bank->StartLoadingAmbience();
    EXPECT_TRUE(ambience.IsPlaying());
}

class UIAudioMixTest : public UIAudioTest {
protected:
    // Offline output starts in the constructor, so it is in place before SetUp and the test body
    // run.
    UIAudioMixTest() { engine::AudioOutput::StartOffline(); }

    // Runs a frame first, so that a sound asked for since the last mix has had an update, then
    // renders the given number of blocks as interleaved left and right samples.
    std::vector<float> Mix(int blocks)
    {
        Step();
        std::vector<float> out(static_cast<std::size_t>(blocks) * engine::AudioOutput::BufferFrames() * 2);
        engine::AudioOutput::RenderOffline(out);
        return out;
    }
};

TEST_F(UIAudioMixTest, AClickIsHeardFlatInBothEarsAtItsPlayVolume)
{
    MainCamera();
    UIAudio* bank = UIAudio::Get();
    ASSERT_NE(bank, nullptr);
    // Silence before the click shows that what is measured afterwards comes from the click alone.
    EXPECT_LT(Peak(Mix(4)), 1e-6F);

    bank->PlayClick();
    const std::vector<float> mixed = Mix(8);
    float left = 0;
    float right = 0;
    for (std::size_t i = 0; i + 1 < mixed.size(); i += 2) {
        left = std::max(left, std::abs(mixed[i]));
        right = std::max(right, std::abs(mixed[i + 1]));
    }
    // The clip's peak of 0.24 at a play volume of 0.85 gives at most 0.204, and at least half of
    // that must arrive. Equal ears show that the sound is not panned by position.
    EXPECT_GT(left, 0.24F * 0.85F * 0.5F);
    EXPECT_LE(left, 0.24F * 0.85F + 1e-3F);
    EXPECT_NEAR(left, right, 1e-4F);
}

} // namespace
