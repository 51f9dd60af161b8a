/*
 * Runs audio output and capture against SDL's disk driver, so that what was played can be read
 * back from a file and what is captured is known in advance. The tests choose the driver through
 * environment variables, build sources and a listener, and wait on the mixer's frame counter or
 * the microphone position instead of fixed delays. The last one names a driver that does not exist
 * and checks that mixing keeps time without a device.
 */
#include "Audio/AudioListener.h"
#include "Audio/Microphone.h"
#include "AudioTestSupport.h"
#include "Core/Context.h"
#include "Core/Files.h"
#include "support/AllocationCounter.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

using namespace engine;
using namespace audio_test;

namespace {

// SDL's disk driver plays into a file and captures from another, in real time.
class AudioDeviceTest : public testing_support::EngineFixture {
protected:
    // Called before anything plays or records, because SDL chooses its driver when its audio
    // starts.
    void UseDiskDriver()
    {
        Env::Set("SDL_AUDIODRIVER", "disk");
        Env::Set("SDL_DISKAUDIOFILE", (DataDir / "speaker.raw").string());
        Env::Set("SDL_DISKAUDIOFILEIN", (DataDir / "microphone.raw").string());
    }

    std::vector<float> Recorded() const
    {
        const auto bytes = Files::ReadBytes(DataDir / "speaker.raw").value_or("");
        // Dividing and multiplying by 2 drops an odd sample, so only whole stereo frames remain:
        // 30 bytes hold 7 floats, of which 6 are kept.
        std::vector<float> samples(bytes.size() / sizeof(float) / 2 * 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
        return samples;
    }

    bool MixFor(double seconds)
    {
        // Counted in frames at 48000 a second, so 0.3 s is 14400 frames from now.
        const auto until = AudioOutput::FramesRendered() + static_cast<std::int64_t>(seconds * 48000);
        return RunUntil([&] { return AudioOutput::FramesRendered() >= until; });
    }
};

TEST_F(AudioDeviceTest, TheRecordedOutputIsLouderOnTheSideOfTheSource)
{
    for (const float side : {-1.0F, 1.0F}) {
        Restart();
        UseDiskDriver();
        World().Create("head").AddComponent<AudioListener>();
        auto& object = World().Create("tone");
        object.Transform.SetPosition({2 * side, 0, 0.5F});
        auto& source = object.AddComponent<AudioSource>();
        source.Clip = Noise();
        source.Loop = true;
        source.SpatialBlend = 1;
        source.Play();
        ASSERT_EQ(AudioOutput::DeviceDriver(), "disk");
        // Measured only once the HRTF is ready, so that the part compared below was mixed with it.
        ASSERT_TRUE(RunUntil([] { return AudioOutput::HrtfReady(); }));
        ASSERT_TRUE(MixFor(0.3));

        const auto recorded = Recorded();
        // 12000 frames of two samples each, a little less than the 0.3 s just mixed.
        const std::size_t lastQuarterSecond = 12000 * 2;
        ASSERT_GT(recorded.size(), lastQuarterSecond);
        const std::span tail(recorded.data() + recorded.size() - lastQuarterSecond, lastQuarterSecond);
        const float left = Rms(tail, 0);
        const float right = Rms(tail, 1);
        // Keeps a barely audible output from passing on the ratio of its sides alone.
        EXPECT_GT(std::max(left, right), 0.05F);
        if (side < 0)
            EXPECT_GT(left, 2 * right) << "a source on the left";
        else
            EXPECT_GT(right, 2 * left) << "a source on the right";
    }
}

TEST_F(AudioDeviceTest, TheMicrophoneCapturesTheDiskDriversInputFile)
{
    UseDiskDriver();
    std::vector<float> spoken(24000);
    // A ramp from -0.5 to just under 0.5 that repeats each 480 samples, so a lost or shifted frame
    // shows up as a wrong value.
    for (std::size_t i = 0; i < spoken.size(); ++i)
        spoken[i] = static_cast<float>(i % 480) / 480.0F - 0.5F;
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // capture opens it.
    std::ofstream(DataDir / "microphone.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(spoken.data()), static_cast<std::streamsize>(spoken.size() * 4));

    const auto devices = Microphone::Devices();
    ASSERT_EQ(devices.size(), 1U) << "the disk driver counts as one microphone";
    const auto clip = Microphone::Start(devices[0], true, 1, 48000);
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->Samples(), 48000);
    EXPECT_EQ(clip->Channels(), 1);
    EXPECT_TRUE(Microphone::IsRecording(devices[0]));
    // Stops short of the 24000 samples written, so the comparison stays within the file's content.
    ASSERT_TRUE(RunUntil([&] { return Microphone::GetPosition(devices[0]) >= 20000; }));

    std::vector<float> captured(20000);
    clip->GetData(captured, 0);
    // Compared exactly: the samples have to arrive without resampling or rounding.
    for (std::size_t i = 0; i < captured.size(); ++i)
        ASSERT_EQ(captured[i], spoken[i]) << "frame " << i;

    Microphone::End(devices[0]);
    EXPECT_FALSE(Microphone::IsRecording(devices[0]));
    EXPECT_EQ(Microphone::GetPosition(devices[0]), 0);
}

TEST_F(AudioDeviceTest, APlayingMicrophoneClipFollowsTheCapture)
{
    UseDiskDriver();
    // Two seconds of one constant value, so the check does not depend on where in the capture
    // playback stands.
    std::vector<float> spoken(96000, 0.25F);
    std::ofstream(DataDir / "microphone.raw", std::ios::binary)
        .write(reinterpret_cast<const char*>(spoken.data()), static_cast<std::streamsize>(spoken.size() * 4));
    const auto clip = Microphone::Start("", true, 1, 48000);
    ASSERT_TRUE(clip);
    ASSERT_TRUE(RunUntil([] { return Microphone::GetPosition("") > 0; }));
    auto& source = World().Create("mic").AddComponent<AudioSource>();
    source.Clip = clip;
    source.Loop = true;
    source.Play();
    std::vector<float> level(512);
    // Both ends of the block must carry the value, so a block that only begins or ends in captured
    // sound does not count.
    ASSERT_TRUE(RunUntil([&] {
        source.GetOutputData(level, 0);
        return level.front() == 0.25F && level.back() == 0.25F;
    }));
    EXPECT_EQ(Microphone::Devices().size(), 1U) << "the capture outlives the start of the output";
}

TEST_F(AudioDeviceTest, TheDevicesThreadMixesWithoutAllocating)
{
    if (!testing_support::AllocationCounter::Available())
        GTEST_SKIP() << "allocations cannot be counted under this sanitizer";
    UseDiskDriver();
    World().Create("head").AddComponent<AudioListener>();
    for (int i = 0; i < 4; ++i) {
        auto& object = World().Create("voice");
        object.Transform.SetPosition({static_cast<float>(i) - 2, 0, 1});
        auto& source = object.AddComponent<AudioSource>();
        source.Clip = Noise();
        source.Loop = true;
        source.SpatialBlend = 1;
        source.Play();
    }
    ASSERT_TRUE(RunUntil([] { return AudioOutput::HrtfReady(); }));
    // Lets the voices get going first, so that allocations made at their start are not counted.
    ASSERT_TRUE(MixFor(0.05));

    // Only SDL's thread runs now: the main thread waits on a counter and steps no frames.
    const std::int64_t until = AudioOutput::FramesRendered() + 24000;
    // The 24000 frames take about half a second; the deadline keeps a stalled device from hanging
    // the test, and the frame check below then fails.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    testing_support::AllocationCounter::Start();
    while (AudioOutput::FramesRendered() < until && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Stopped before the assertions, whose own allocations would otherwise count.
    const int allocations = testing_support::AllocationCounter::Stop();
    ASSERT_GE(AudioOutput::FramesRendered(), until);
    EXPECT_EQ(allocations, 0);
}

TEST_F(AudioDeviceTest, WithoutAnOutputDeviceTheMixerStillRunsInRealTime)
{
    Env::Set("SDL_AUDIODRIVER", "no-such-driver");
    auto& source = World().Create("tone").AddComponent<AudioSource>();
    source.Clip = Tone(440, 0.5F, 0.25F);
    source.Play();
    EXPECT_EQ(AudioOutput::DeviceDriver(), "");
    EXPECT_TRUE(Microphone::Devices().empty());

    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunUntil([&] { return !source.IsPlaying(); }));
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // A mixer that ran as fast as it could would finish the clip far sooner.
    EXPECT_GT(elapsed, 0.2) << "a quarter-second clip took " << elapsed << " s";
    // 0.25 s at 48000 frames a second is 12000 frames.
    EXPECT_GE(AudioOutput::FramesRendered(), 12000);
}

} // namespace
