/*
 * Plays a looping source through the offline mixer and measures the interleaved stereo output,
 * left ear first. Most tests set the position, blend or rolloff, mix a few blocks that are thrown
 * away so that earlier settings can fade out, and judge the blocks after them. The circling test
 * instead measures the very blocks in which the source moves.
 */
#include "Audio/AudioListener.h"
#include "AudioTestSupport.h"
#include "Scene/Transform.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace audio_test;

namespace {

class SpatialMixTest : public OfflineMix {};

struct DirectionCase {
    const char* Name;
    float ListenerYaw;
    glm::vec3 SourceAt;
    bool LouderLeft;
};

TEST_F(SpatialMixTest, ASourceIsLouderInTheEarItIsOn)
{
    ASSERT_TRUE(AudioOutput::HrtfReady());
    const DirectionCase cases[] = {
        {"left of a listener facing +z", 0, {-2, 0, 0}, true},
        {"right of a listener facing +z", 0, {2, 0, 0}, false},
        // Turned to face +x, the listener has +z on its left.
        {"ahead in the world, left of a listener turned right", 90, {0, 0, 2}, true},
        {"behind and to the right", 0, {1.5F, 0, -1.5F}, false},
    };
    auto& listener = World().Create("head").AddComponent<AudioListener>();
    auto& source = AddSource("noise", Noise());
    source.Loop = true;
    source.SpatialBlend = 1;
    source.Play();
    for (const auto& c : cases) {
        listener.Transform().SetRotation(Rotation::Yaw(c.ListenerYaw));
        source.Transform().SetPosition(c.SourceAt);
        Mix(4); // past the cross-fade from the previous direction
        const auto out = Mix(16);
        const float left = Rms(out, 0);
        const float right = Rms(out, 1);
        // The ratio below would also pass on a faint remnant, so the louder ear must first be
        // clearly audible.
        EXPECT_GT(std::max(left, right), 0.05F) << c.Name;
        if (c.LouderLeft)
            EXPECT_GT(left, 2 * right) << c.Name;
        else
            EXPECT_GT(right, 2 * left) << c.Name;
    }
}

// The largest step between neighbouring output samples: a switch of filters without a fade shows as a jump.
float LargestStep(const std::vector<float>& stereo)
{
    float largest = 0;
    // Samples are interleaved, so the neighbour in the same ear is two places back.
    for (std::size_t i = 2; i < stereo.size(); ++i)
        largest = std::max(largest, std::abs(stereo[i] - stereo[i - 2]));
    return largest;
}

TEST_F(SpatialMixTest, ASourceCirclingTheListenerGlidesWithoutClicks)
{
    auto& source = AddSource("hum", Tone(150, 0.5F), {0, 0, 1.5F});
    source.Loop = true;
    source.SpatialBlend = 1;
    source.Play();
    Mix(4);
    // The tone's own slope is the yardstick: 512 frames at 48 kHz hold 1.6 periods of 150 Hz, so
    // even one block contains its steepest part.
    float still = 0;
    for (int block = 0; block < 8; ++block)
        still = std::max(still, LargestStep(Mix(1)));

    float moving = 0;
    for (int block = 0; block < 72; ++block) {
        // 72 blocks of 15 degrees make three full turns, starting from the source's first place at
        // angle 0.
        const float angle = glm::radians(block * 15.0F);
        source.Transform().SetPosition({1.5F * std::sin(angle), 0, 1.5F * std::cos(angle)});
        moving = std::max(moving, LargestStep(Mix(1)));
    }
    EXPECT_LT(moving, 1.5F * still) << "still " << still;
}

TEST_F(SpatialMixTest, DistanceFadesASourceToSilenceAtItsMaximum)
{
    auto& source = AddSource("tone", Tone(), {0, 0, 2});
    source.Loop = true;
    source.SpatialBlend = 1;
    source.MinDistance = 1;
    source.MaxDistance = 30;
    source.Play();
    float previous = 1e9F;
    for (const auto rolloff : {AudioRolloff::Linear, AudioRolloff::Inverse}) {
        source.Rolloff = rolloff;
        // Starts over for this rolloff; otherwise its level at 0.5 would be compared with the
        // previous curve's level at 20.
        previous = 1e9F;
        for (const float distance : {0.5F, 5.0F, 20.0F}) {
            source.Transform().SetPosition({0, 0, distance});
            Mix(4);
            const float level = Rms(Mix(8), 0);
            EXPECT_GT(level, 0.0005F) << distance;
            EXPECT_LT(level, previous) << distance;
            previous = level;
        }
        // One unit past MaxDistance. The two blocks mixed next let the fade from 20 run out, as
        // the peak must be exactly zero.
        source.Transform().SetPosition({0, 0, 31});
        Mix(2);
        EXPECT_EQ(Peak(Mix(8)), 0.0F) << "beyond the maximum distance";
    }
}

TEST_F(SpatialMixTest, AFlatSourceIsTheSameInBothEarsWhereverItIs)
{
    auto& source = AddSource("tone", Tone(), {-5, 0, 3});
    source.Loop = true;
    source.Play();
    Mix(1);
    const auto out = Mix(8);
    EXPECT_NEAR(Rms(out, 0), 0.5F / std::sqrt(2.0F), 0.01F);
    for (std::size_t i = 0; i < out.size(); i += 2)
        ASSERT_EQ(out[i], out[i + 1]) << "frame " << i / 2;
}

TEST_F(SpatialMixTest, HalfBlendedSourceKeepsItsFlatPartAtAnyDistance)
{
    // At 100 units, far past the maximum of 30, the spatial half is silent. That leaves half of a
    // tone of amplitude 0.5: an RMS of 0.25 / sqrt(2), about 0.177.
    auto& source = AddSource("tone", Tone(), {-100, 0, 0});
    source.Loop = true;
    source.SpatialBlend = 0.5F;
    source.MaxDistance = 30;
    source.Play();
    Mix(2);
    const auto out = Mix(8);
    EXPECT_NEAR(Rms(out, 0), 0.5F * 0.5F / std::sqrt(2.0F), 0.01F);
    EXPECT_NEAR(Rms(out, 0), Rms(out, 1), 1e-4F);
}

TEST_F(SpatialMixTest, TheListenerReadsBackEachEarOfWhatTheLoudspeakersWereGiven)
{
    auto& source = AddSource("noise", Noise(), {2, 0, 0});
    source.Loop = true;
    source.SpatialBlend = 1;
    source.Play();
    // At half volume, a read-back taken before the listener's volume is applied would not match
    // the output.
    AudioListener::SetVolume(0.5F);
    Mix(4);
    const auto out = Mix(16);
    std::vector<float> ear(AudioListener::MaxOutputData);
    const std::size_t frames = out.size() / 2;
    ASSERT_GE(frames, ear.size());
    for (int channel : {0, 1}) {
        AudioListener::GetOutputData(ear, channel);
        // The read-back holds the newest frames, so its last entry is compared with the last frame
        // mixed.
        for (std::size_t i = 0; i < ear.size(); ++i)
            ASSERT_EQ(ear[i], out[(frames - ear.size() + i) * 2 + channel]) << "channel " << channel << " frame " << i;
    }
    EXPECT_GT(Rms(out, 1), 2 * Rms(out, 0)) << "the source is on the right";

    // A request one sample over the limit gets silence; filling with ones shows that the buffer
    // was cleared and not left untouched.
    std::vector<float> tooMany(AudioListener::MaxOutputData + 1, 1.0F);
    AudioListener::GetOutputData(tooMany, 1);
    EXPECT_EQ(Peak(tooMany), 0.0F);
}

} // namespace
