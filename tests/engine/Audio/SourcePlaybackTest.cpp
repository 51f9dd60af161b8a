/*
 * Plays clips, streams, rings and live captures through the offline mixer and checks the result by
 * level or sample by sample. Mix first publishes the frame's changes and then renders blocks of
 * 512 frames, so a place in a clip follows from counting blocks. Several clips hold steadily
 * rising numbers, which lets a sample read back with GetOutputData tell its own index. Where a
 * level is compared after a change, a block is usually mixed and thrown away first, to let the
 * change settle.
 */
#include "Audio/AudioFilter.h"
#include "Audio/AudioListener.h"
#include "Audio/AudioRing.h"
#include "Audio/AudioStreamReader.h"
#include "Audio/AudioTap.h"
#include "AudioTestSupport.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <gtest/gtest.h>

using namespace engine;
using namespace audio_test;

namespace {

class SourcePlaybackTest : public OfflineMix {};

// Doubles the samples in place and notes what it was handed. The fields are atomic, so a test may
// read them whichever thread runs Process.
struct Doubler : AudioFilter {
    std::atomic<int> Blocks = 0;
    std::atomic<int> SeenFrames = 0;
    std::atomic<int> SeenChannels = 0;
    std::atomic<float> SeenPeak = 0;
    void Process(float* samples, int frames, int channels) override
    {
        float peak = 0;
        for (int i = 0; i < frames * channels; ++i) {
            // The peak is taken before the doubling, so SeenPeak is the level that came in, not
            // the one that goes out.
            peak = std::max(peak, std::abs(samples[i]));
            samples[i] *= 2;
        }
        SeenPeak = peak;
        SeenFrames = frames;
        SeenChannels = channels;
        ++Blocks;
    }
};

// A clip whose every sample tells where it is, so that output data can be matched to the clip.
std::shared_ptr<AudioClip> Ramp(int frames)
{
    std::vector<float> samples(frames);
    for (int i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(i) / frames;
    return AudioClip::FromSamples("ramp", samples, 1, 48000);
}

TEST_F(SourcePlaybackTest, AFilterSeesTheSourcesSamplesAndWhatItWritesIsHeard)
{
    auto& source = AddSource("tone", Tone(440, 0.25F));
    source.Loop = true;
    source.Play();
    // Lets the volume ramp of the start pass, so that the four blocks measured next are at a
    // steady level.
    Mix(1);
    const float before = Rms(Mix(4), 0);

    auto filter = std::make_shared<Doubler>();
    source.AddFilter(filter);
    Mix(1);
    const float filtered = Rms(Mix(4), 0);
    EXPECT_GT(filter->Blocks.load(), 0);
    EXPECT_EQ(filter->SeenFrames.load(), AudioOutput::BufferFrames());
    EXPECT_EQ(filter->SeenChannels.load(), 1);
    // The tone's own amplitude: the filter gets the source's samples as mono, before they become
    // stereo.
    EXPECT_NEAR(filter->SeenPeak.load(), 0.25F, 0.01F);
    EXPECT_NEAR(filtered, 2 * before, 0.01F);

    source.RemoveFilter(filter.get());
    Mix(1);
    // Read after a block has been mixed without the filter; four more blocks must leave the count
    // where it is.
    const int blocks = filter->Blocks;
    EXPECT_NEAR(Rms(Mix(4), 0), before, 0.01F);
    EXPECT_EQ(filter->Blocks.load(), blocks);
}

TEST_F(SourcePlaybackTest, OutputDataHoldsTheNewestPlayedSamplesAfterVolume)
{
    const int frames = 48000;
    auto& source = AddSource("ramp", Ramp(frames));
    source.Volume = 0.5F;
    source.Play();
    Mix(2); // the volume ramps in during the first block
    Mix(6);
    std::vector<float> newest(1024);
    source.GetOutputData(newest, 0);
    // Eight blocks make 4096 frames, so newest[0] is sample 3072 of the ramp and reads 0.5 * 3072
    // / 48000 = 0.032.
    const int played = 8 * AudioOutput::BufferFrames();
    for (int i = 0; i < 1024; ++i)
        ASSERT_NEAR(newest[i], 0.5F * (played - 1024 + i) / frames, 1e-6F) << i;

    std::vector<float> other(256, 1.0F);
    source.GetOutputData(other, 1);
    EXPECT_EQ(Peak(other), 0.0F) << "a mono source has no second channel";

    source.Stop();
    Mix(1);
    source.GetOutputData(newest, 0);
    EXPECT_EQ(Peak(newest), 0.0F) << "a stopped source reads silence";
}

TEST_F(SourcePlaybackTest, AClipThatDoesNotLoopEndsAndPitchSetsHowSoon)
{
    auto& source = AddSource("short", Tone(440, 0.5F, 0.05F)); // 2400 frames
    source.Play();
    EXPECT_TRUE(source.IsPlaying());
    Mix(4);
    EXPECT_TRUE(source.IsPlaying()) << "2048 of 2400 frames played";
    // The fifth block would reach frame 2560, past the clip's 2400, so the source ends within it.
    Mix(1);
    EXPECT_FALSE(source.IsPlaying());

    source.Pitch = 2;
    source.Play();
    // At double pitch two blocks use up 2 * 512 * 2 = 2048 clip frames, which leaves 352 for the
    // third.
    Mix(2);
    EXPECT_TRUE(source.IsPlaying());
    Mix(1);
    EXPECT_FALSE(source.IsPlaying()) << "at twice the speed it lasts 1200 frames";
}

TEST_F(SourcePlaybackTest, OneShotsOverlapWithoutCountingAsPlaying)
{
    // The source has no clip of its own: a one-shot brings its clip with the call.
    auto& source = AddSource("ui", nullptr);
    const auto click = Tone(440, 0.2F, 0.1F);
    source.PlayOneShot(click, 1);
    source.PlayOneShot(click, 0.5F);
    EXPECT_FALSE(source.IsPlaying());
    const auto out = Mix(2);
    // Both start in the same block and so run in phase: 0.2 * 1 + 0.2 * 0.5 = 0.3.
    EXPECT_NEAR(Peak(out), 0.3F, 0.01F) << "both at once, the second at half volume";
    // A click lasts 4800 frames. With the two blocks before, these make 6144, so both have ended.
    Mix(10);
    EXPECT_EQ(Peak(Mix(2)), 0.0F);
}

TEST_F(SourcePlaybackTest, PauseHoldsThePlaceAndMasterPauseSilencesEverything)
{
    auto& source = AddSource("ramp", Ramp(48000));
    source.Play();
    Mix(4);
    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(Peak(Mix(4)), 0.0F);
    source.UnPause();
    Mix(1);
    std::vector<float> newest(1);
    source.GetOutputData(newest, 0);
    // Four blocks before the pause and one after it make 2560 frames, the last of them sample
    // 2559. The four mixed during the pause must not count.
    EXPECT_NEAR(newest[0], (5 * 512 - 1) / 48000.0F, 1e-6F) << "it goes on from where it paused";

    AudioListener::SetPause(true);
    EXPECT_EQ(Peak(Mix(2)), 0.0F);
    AudioListener::SetPause(false);
    AudioListener::SetVolume(0.5F);
    // Takes up the step from paused to half volume, so that the next block is at a steady master
    // level.
    Mix(1);
    const auto out = Mix(1);
    source.GetOutputData(newest, 0);
    // The last left sample of the mix against the source's last sample. The source's output data
    // is read before the master volume, hence the factor of 0.5.
    EXPECT_NEAR(out[out.size() - 2], 0.5F * newest[0], 1e-6F);
}

// Keeps the highest level and the total number of frames that the source hands over.
struct Recorder : AudioTap {
    std::atomic<int> Frames = 0;
    std::atomic<float> Peak = 0;
    void Write(const float* samples, int frames, int channels, int sampleRate) override
    {
        EXPECT_EQ(sampleRate, 48000);
        for (int i = 0; i < frames * channels; ++i)
            Peak = std::max(Peak.load(), std::abs(samples[i]));
        Frames += frames;
    }
};

TEST_F(SourcePlaybackTest, ASourceThatFeedsATapIsNotHeardLocally)
{
    auto& source = AddSource("voice", Tone(440, 0.4F));
    source.Loop = true;
    auto tap = std::make_shared<Recorder>();
    source.SetTap(tap);
    source.Play();
    Mix(2);
    EXPECT_EQ(Peak(Mix(4)), 0.0F);
    // Both calls to Mix count, two blocks and four: the tap is fed from the first block on.
    EXPECT_EQ(tap->Frames.load(), 6 * 512);
    EXPECT_NEAR(tap->Peak.load(), 0.4F, 0.01F);
    std::vector<float> level(256);
    source.GetOutputData(level, 0);
    EXPECT_GT(Peak(level), 0.3F) << "its level can still be read";

    source.SetTap(nullptr);
    Mix(1);
    EXPECT_GT(Peak(Mix(2)), 0.3F);
}

// A stream that counts up, one reader per source, as a remote track would feed several sources.
struct Counting : AudioStreamReader {
    // Each reader counts from its own zero. Were one reader shared, the sources would split the
    // numbers between them and neither would read the values expected.
    float Next = 0;
    int Read(float* samples, int frames) override
    {
        const int given = frames / 2; // half a block a time: the rest must play as silence
        // The count goes up before it is stored, so the first sample is 0.001 and the 257th is
        // 0.257.
        for (int i = 0; i < given; ++i)
            samples[i] = Next += 0.001F;
        return given;
    }
};

TEST_F(SourcePlaybackTest, AStreamingClipGivesEachSourceItsOwnReader)
{
    int opened = 0;
    auto stream = AudioClip::CreateStream("remote", 1, 48000, [&opened] {
        ++opened;
        return std::make_unique<Counting>();
    });
    auto& first = AddSource("first", stream);
    auto& second = AddSource("second", stream);
    first.Play();
    second.Play();
    Mix(2);
    // The factory ran once for each source, not once for the clip they share.
    EXPECT_EQ(opened, 2);
    for (auto* source : {&first, &second}) {
        std::vector<float> newest(512);
        source->GetOutputData(newest, 0);
        EXPECT_NEAR(newest[0], 0.257F, 1e-5F) << "the second block starts at the 257th sample";
        // A block gets 256 samples from the reader, so index 256 is the first of the silent half.
        EXPECT_EQ(newest[256], 0.0F);
        EXPECT_TRUE(source->IsPlaying()) << "a stream never ends";
    }
    EXPECT_THROW(AudioClip::CreateStream("wrong rate", 1, 44100, [] { return std::make_unique<Counting>(); }),
                 std::invalid_argument);
}

TEST_F(SourcePlaybackTest, ARingFeedsEverySourceThatPlaysItFromWhereTheWriterIs)
{
    // The last argument is the latency in frames that a reader keeps behind the writer once it has
    // to skip.
    auto ring = AudioRing::Create(1, 24000, 1024);
    std::vector<float> counting(6000);
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<float>(i) * 1e-4F;
    auto clip = ring->Clip("remote voice");
    auto& early = AddSource("early", clip);
    early.Play();
    // The early source starts on an empty ring, so this block is silent and uses up none of the
    // samples written later.
    Mix(1);
    ring->Write(counting.data(), 2000);
    auto& late = AddSource("late", clip);
    late.Play();
    // Enough for the late source's three blocks, and not so much that the early one counts as held up.
    ring->Write(counting.data() + 2000, 1540);
    Mix(3);

    std::vector<float> newest(512);
    early.GetOutputData(newest, 0);
    // Of the four blocks mixed since it started, the first was empty. Two more took samples 0 to
    // 1023, so the newest begins at 1024.
    EXPECT_NEAR(newest[0], 1024 * 1e-4F, 1e-6F) << "its third block from the ring";
    late.GetOutputData(newest, 0);
    // The late source joined after 2000 frames were written and has played three blocks from
    // there, so its newest begins at 2000 + 1024 = 3024.
    EXPECT_NEAR(newest[0], (2000 + 1024) * 1e-4F, 1e-6F) << "it began where the writer was";
    for (int i = 1; i < 512; ++i)
        ASSERT_NEAR(newest[i] - newest[i - 1], 1e-4F, 1e-6F) << i;

    Mix(12); // past the 6000 frames written
    early.GetOutputData(newest, 0);
    EXPECT_EQ(Peak(newest), 0.0F) << "run dry, it goes quiet";
    EXPECT_TRUE(early.IsPlaying());
}

TEST_F(SourcePlaybackTest, ARingReaderThatFellBehindSkipsBackToItsLatencyRatherThanKeepTheDelay)
{
    constexpr int Latency = 1024;
    auto ring = AudioRing::Create(1, 24000, Latency);
    std::vector<float> counting(20000);
    for (std::size_t i = 0; i < counting.size(); ++i)
        counting[i] = static_cast<float>(i) * 1e-4F;
    auto& source = AddSource("voice", ring->Clip("remote voice"));
    source.Play();
    Mix(1);
    std::size_t written = 0;
    const auto write = [&](std::size_t frames) {
        ring->Write(counting.data() + written, static_cast<int>(frames));
        written += frames;
    };
    std::vector<float> newest(512);
    // Frames written but not yet heard. Dividing by the step gives the index of the last sample
    // heard, and index n means n + 1 frames used: with 1024 written and index 511 heard, 512
    // remain.
    const auto behind = [&] {
        source.GetOutputData(newest, 0);
        return static_cast<float>(written) - newest.back() / 1e-4F - 1;
    };

    // In step with its writer, a block at a time, it stays a latency behind.
    write(Latency);
    // Writing before mixing keeps the initial 1024 frames in hand: each pass adds 512 and plays
    // 512.
    for (int b = 0; b < 8; ++b) {
        write(512);
        Mix(1);
    }
    EXPECT_NEAR(behind(), Latency, 1);

    // The writer catches up after a stall: within the slack the delay stays, beyond it the reader skips.
    write(static_cast<std::size_t>(ring->MostBehind() - Latency));
    Mix(1);
    // The write brought the delay up to exactly MostBehind, which is still allowed, and the block
    // just played took 512 off it.
    EXPECT_NEAR(behind(), ring->MostBehind() - 512, 1) << "a little behind is kept";
    // Pushes the delay to MostBehind - 512 + 2000, which is over the limit and makes the reader
    // skip.
    write(2000);
    Mix(1);
    EXPECT_NEAR(behind(), Latency - 512, 1) << "far behind, it skipped to its latency and played a block";
    for (int i = 1; i < 512; ++i)
        ASSERT_NEAR(newest[i] - newest[i - 1], 1e-4F, 1e-6F) << "a whole block in order after the skip: " << i;
}

TEST_F(SourcePlaybackTest, ARingReaderFollowsAWriterWhoseClockRunsFastWithoutTheDelayCreepingUp)
{
    // Thirty seconds of a sender whose clock runs 0.1 % fast, in the 20 ms packets of a decoder: left alone, the
    // delay would grow by 30 ms. The least the reader holds tells, since the packets make the rest go up and down.
    constexpr int Latency = 1920;
    constexpr int Packet = 960;
    constexpr double Fast = 1.001;
    auto ring = AudioRing::Create(1, 24000, Latency);
    auto& source = AddSource("voice", ring->Clip("remote voice"));
    source.Play();
    std::vector<float> packet(Packet);
    std::int64_t written = 0;
    // Frames the sender has made but not yet sent. Starting at the latency, the first pass has
    // 1920 + 512.512 and sends two packets, leaving 512.512 owed.
    double owed = Latency;
    std::vector<float> newest(512);
    const auto behind = [&] {
        source.GetOutputData(newest, 0);
        // Rounding brings back the whole sample index, since a float holding index / 48000 is
        // slightly off.
        return static_cast<double>(written) - std::round(newest.back() * 48000) - 1;
    };
    double early = 1e9;
    double late = 1e9;
    const int blocks = 30 * 48000 / 512;
    for (int b = 0; b < blocks; ++b) {
        for (owed += 512 * Fast; owed >= Packet; owed -= Packet) {
            for (int i = 0; i < Packet; ++i)
                packet[static_cast<std::size_t>(i)] = static_cast<float>(written + i) / 48000.0F;
            ring->Write(packet.data(), Packet);
            written += Packet;
        }
        Mix(1);
        const int second = b * 512 / 48000;
        // The first two seconds are left out so that the reader can settle before its smallest
        // delay is taken.
        if (second >= 2 && second < 4)
            early = std::min(early, behind());
        if (second >= 25)
            late = std::min(late, behind());
    }
    EXPECT_GT(late, 0) << "never run dry";
    // Left alone, 48 extra frames a second would add about 1100 over the 23 seconds between the
    // two windows, well beyond the 612 allowed here.
    EXPECT_LT(late, early + 512 + 100) << "the delay at the end against the delay after two seconds";
}

TEST_F(SourcePlaybackTest, ALiveClipPlaysBehindItsWriterAndGoesQuietWhenTheWriterStops)
{
    auto clip = AudioClip::CreateLive("capture", 48000, 1, 48000);
    std::vector<float> block(512);
    float next = 0;
    // The count carries on from call to call, so the whole recording is one rising ramp and a lost
    // or repeated block shows as a jump between neighbours.
    const auto capture = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            for (float& sample : block)
                sample = next += 1e-5F;
            clip->WriteLive(block.data(), 512);
        }
    };
    // Two blocks are one short of what a live source waits for, so the first mix must be silent.
    capture(2);
    auto& source = AddSource("mic", clip);
    source.Play();
    Mix(1);
    std::vector<float> newest(512);
    source.GetOutputData(newest, 0);
    EXPECT_EQ(Peak(newest), 0.0F) << "it waits for three blocks of capture";

    // Captures as much as it plays, so the source gets past its wait and then keeps its distance
    // from the writer.
    for (int b = 0; b < 6; ++b) {
        capture(1);
        Mix(1);
    }
    source.GetOutputData(newest, 0);
    EXPECT_GT(Peak(newest), 0.0F);
    for (int i = 1; i < 512; ++i)
        ASSERT_NEAR(newest[i] - newest[i - 1], 1e-5F, 1e-6F) << "in order, without gaps: " << i;
    EXPECT_LT(newest.back(), next) << "behind the writer";

    Mix(8); // the writer has stopped
    source.GetOutputData(newest, 0);
    EXPECT_EQ(Peak(newest), 0.0F) << "quiet, not repeating the last blocks";
}

TEST_F(SourcePlaybackTest, ASourceBeyondTheMixersChannelsStaysSilentUntilOneIsFree)
{
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 64; ++i)
        sources.push_back(&AddSource("busy", Tone()));
    auto& extra = AddSource("extra", Tone());
    // A channel is taken when the component is added, not when it plays: none of the 64 has been
    // started.
    EXPECT_EQ(extra.MixerChannel(), -1);
    EXPECT_TRUE(Logged("all 64 mixer channels are taken"));
    extra.Play();
    EXPECT_FALSE(extra.IsPlaying());

    Destroy(&sources[10]->Object());
    Step();
    auto& next = AddSource("next", Tone());
    // The new source gets the channel just freed. The one turned away earlier did not claim it in
    // the step between.
    EXPECT_EQ(next.MixerChannel(), 10);
    next.Loop = true;
    next.Play();
    Mix(1);
    // The busy sources were never played, so this level can come only from the new one.
    EXPECT_GT(Peak(Mix(1)), 0.4F);
}

TEST_F(SourcePlaybackTest, ASteadyMixAllocatesNothing)
{
    if (!testing_support::AllocationCounter::Available())
        GTEST_SKIP() << "allocations cannot be counted under this sanitizer";
    const auto tone = Tone();
    for (int i = 0; i < 8; ++i) {
        auto& source = AddSource("voice", tone, {static_cast<float>(i) - 4, 0, 2});
        source.Loop = true;
        source.SpatialBlend = 1;
        source.AddFilter(std::make_shared<Doubler>());
        source.Play();
    }
    auto& flat = AddSource("flat", tone);
    flat.Loop = true;
    flat.Play();
    auto& head = World().Create("head").AddComponent<AudioListener>();
    std::vector<float> out(4 * 512 * 2);
    std::vector<float> level(256);
    // Starts the sources and lets whatever is set up on first use be allocated before the counting
    // begins.
    Mix(4);

    testing_support::AllocationCounter::Start();
    for (int frame = 0; frame < 20; ++frame) {
        head.Transform().SetRotation(Rotation::Yaw(frame * 10.0F)); // every block turns the head
        Step();
        // Renders into a buffer made beforehand, because Mix returns a new vector and would itself
        // be counted.
        AudioOutput::RenderOffline(out);
        flat.GetOutputData(level, 0);
        // Twenty frames of 2048 samples make 40960, less than the tone's 48000, so the one-shots
        // pile up and none ends while allocations are counted.
        flat.PlayOneShot(tone, 0.1F);
    }
    EXPECT_EQ(testing_support::AllocationCounter::Stop(), 0);
    // Makes sure the loop really mixed sound, since a silent mixer could also pass the count.
    EXPECT_GT(Peak(out), 0.1F);
}

} // namespace
