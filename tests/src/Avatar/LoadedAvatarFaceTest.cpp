/*
 * Runs emotes, the wave and lip sync on the bundled avatar and judges them by expression weights,
 * bone positions and rendered pictures. Each test adds the components it needs, then advances the
 * avatar in small stretches with Stand and samples it after each. Times are measured from a start
 * read just after the action begins, and checks keep a margin around the phase changes because
 * samples fall on frames.
 */
#include "Audio/AudioClip.h"
#include "Audio/AudioOutput.h"
#include "Audio/AudioSource.h"
#include "Avatar/EmoteApplier.h"
#include "Avatar/EmoteReaction.h"
#include "Avatar/LipSync/Vrm10LipSyncBridge.h"
#include "Core/Time.h"
#include "LoadedAvatarFixture.h"
#include "Text/TextMesh.h"
#include "support/Samples.h"

#include <algorithm>
#include <vector>

using avatar_testing::LoadedAvatarFixture;
using engine::vrm::ExpressionKey;
using engine::vrm::ExpressionPreset;
using engine::vrm::HumanBone;

namespace {

class LoadedAvatarFaceTest : public LoadedAvatarFixture {
protected:
    // A failed assertion here also keeps the test body from running, so the tests can use Vrm and
    // Adapter without checking them.
    void SetUp() override
    {
        LoadedAvatarFixture::SetUp();
        ASSERT_NE(Load(BundledAvatarPath()), nullptr);
        ASSERT_NE(Vrm, nullptr);
        ASSERT_NE(Adapter, nullptr);
        Stand(2); // the ponytail settles
    }

    float Weight(ExpressionPreset preset) const
    {
        return Vrm->Runtime()->Expressions().GetWeight(ExpressionKey::CreateFromPreset(preset));
    }

    /// A close picture of the face, from before it.
    engine::ReadbackResult Face(const std::string& name)
    {
        const glm::vec3 head = Skeleton(HumanBone::Head) + glm::vec3(0, 0.06F, 0);
        return Look(head, head + glm::vec3(0, 0.02F, 0.6F), 28, name, 160, 160);
    }

    /// The main camera, which the emote label turns to, a few metres before the avatar.
    engine::Camera& MainCamera(glm::vec3 target, glm::vec3 eye, float fov)
    {
        auto& camera = MakeCamera(eye, target - eye, fov);
        camera.Object().Tag = engine::Camera::MainTag;
        camera.BackgroundColor = Backdrop;
        camera.NearClip = 0.05F;
        return camera;
    }

    double Since(double start) const { return engine::Time::Realtime() - start; }
};

TEST_F(LoadedAvatarFaceTest, HappyFadesInHoldsAndReturnsToTheNeutralFace)
{
    auto& emotes = Avatar->AddComponent<quamel::EmoteApplier>();
    emotes.Vrm = Vrm;
    // Taken before the emote starts, as the reference for both later comparisons.
    const auto neutral = Face("loaded-avatar-face-neutral");

    emotes.Play("happy", 1000);
    const double start = engine::Time::Realtime();
    std::vector<std::pair<double, float>> weights;
    std::optional<engine::ReadbackResult> held;
    // Runs past the end of the 1 s emote: 0.12 s fade in, 0.48 s hold and 0.4 s fade out. The
    // weight is thus full from 0.12 to 0.6 s and 0 from 1 s on, and the windows checked below lie
    // a little inside those bounds.
    while (Since(start) < 1.25) {
        Stand(Frame);
        weights.emplace_back(Since(start), Weight(ExpressionPreset::Happy));
        // Taken once, well inside the hold, when the weight is full.
        if (!held && Since(start) >= 0.3)
            held = Face("loaded-avatar-face-happy");
    }
    const auto after = Face("loaded-avatar-face-after-happy");

    bool faded = false;
    for (const auto& [t, w] : weights) {
        SCOPED_TRACE(t);
        // One sample strictly between the ends is enough to show a fade; a jump from 0 to 1 would
        // give none.
        faded = faded || (t < 0.12 && w > 0.05F && w < 0.95F);
        if (t > 0.15 && t < 0.55)
            EXPECT_EQ(w, 1.0F) << "held";
        if (t > 1.02)
            EXPECT_EQ(w, 0.0F) << "released";
    }
    EXPECT_TRUE(faded) << "the face fades in over the first 0.12 s";
    EXPECT_FALSE(emotes.CurrentEmoteName());

    ASSERT_TRUE(held);
    const double changed = Difference(*held, neutral);
    const double back = Difference(after, neutral);
    EXPECT_GT(changed, 0.5) << "the happy face is another face";
    // Measured against the change the emote made rather than against zero, since small movements
    // such as the hair's can leave the pictures slightly different.
    EXPECT_LT(back, changed / 20) << "and the neutral one comes back";
}

TEST_F(LoadedAvatarFaceTest, TheEmoteLabelFloatsAboveTheHeadAndTheWaveSwingsTheRightHandForThreeSeconds)
{
    auto& main = MainCamera({0, 1.5F, 0}, {0, 1.6F, 3.6F}, 44);
    quamel::EmoteReaction::For(Avatar)->Show("wave");
    Adapter->PlayGesture("wave", 3);
    const double start = engine::Time::Realtime();
    // Both heights are read before the next Stand, while the arm still hangs at rest.
    const float shoulder = Skeleton(HumanBone::RightUpperArm).y;
    const float restHand = Skeleton(HumanBone::RightHand).y;

    std::vector<glm::vec3> swing; // the right hand while the wave is up
    while (Since(start) < 3.4) {
        Stand(Frame);
        const glm::vec3 hand = Skeleton(HumanBone::RightHand);
        // Leaves out the raising at the start and the lowering before 3 s, when the hand may be
        // below the shoulder.
        if (Since(start) > 0.4 && Since(start) < 2.5) {
            swing.push_back(hand);
            EXPECT_GT(hand.y, shoulder) << "raised, at " << Since(start);
        }
        // The count passes 40 in one frame only, so the label is checked and pictured once, in the
        // middle of the wave.
        if (swing.size() == 40) {
            auto* label = quamel::EmoteReaction::For(Avatar)->Label();
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->Text, "Wave");
            const glm::vec3 at = label->Transform().Position();
            const glm::vec3 head = Skeleton(HumanBone::Head);
            EXPECT_GT(at.y, head.y + 0.4F) << "above the head";
            // Only the horizontal distance, as the height has its own check above.
            EXPECT_LT(glm::distance(glm::vec2(at.x, at.z), glm::vec2(head.x, head.z)), 0.2F);
            EXPECT_GT(Figure(Render(main, "loaded-avatar-wave", 360, 360, 4)), 360 * 360 / 25);
        }
    }
    EXPECT_FALSE(Adapter->GestureActive()) << "over after 3 s";
    EXPECT_LT(Skeleton(HumanBone::RightHand).y, restHand + 0.05F) << "and the arm is down again";

    // Side to side: x turns back and forth several times, over a good part of a forearm.
    ASSERT_GT(swing.size(), 100U);
    float lowest = swing.front().x;
    float highest = lowest;
    int turns = 0;
    for (std::size_t i = 2; i < swing.size(); ++i) {
        lowest = std::min(lowest, swing[i].x);
        highest = std::max(highest, swing[i].x);
        // Two steps in a row with opposite signs are a turn: x going 0.10, 0.20, 0.15 gives 0.10 *
        // -0.05 < 0. A hand at rest gives 0 and counts as none.
        turns += (swing[i].x - swing[i - 1].x) * (swing[i - 1].x - swing[i - 2].x) < 0 ? 1 : 0;
    }
    EXPECT_GT(highest - lowest, 0.08F);
    EXPECT_GE(turns, 4);
}

TEST_F(LoadedAvatarFaceTest, TheSpokenAOpensTheMouthAndSilenceClosesIt)
{
    const auto wav = testing_support::SamplePath("speech/vowel_a.wav");
    if (!wav)
        GTEST_SKIP() << "QUAMEL_SAMPLES is not set";
    // Without a device nothing pulls the sound, so the test mixes it itself, in step with the
    // frames.
    engine::AudioOutput::StartOffline();
    auto& source = Avatar->AddComponent<engine::AudioSource>();
    source.Clip = engine::AudioClip::LoadWav(*wav);
    ASSERT_NE(source.Clip, nullptr);
    auto& bridge = Avatar->AddComponent<quamel::Vrm10LipSyncBridge>();
    bridge.Vrm = Vrm;
    source.Play();

    // Mix as much sound as each frame lasts, as a device would play it.
    std::vector<float> out(static_cast<std::size_t>(engine::AudioOutput::BufferFrames()) * 2);
    // Sample frames due but not yet mixed. A video frame seldom matches a whole number of buffers,
    // so the rest is carried over and sound and picture do not drift apart.
    double owed = 0;
    const auto mixFrame = [&] {
        owed += 48000 * Frame;
        while (owed >= engine::AudioOutput::BufferFrames()) {
            engine::AudioOutput::RenderOffline(out);
            // Taking off a buffer instead of resetting to 0 keeps that remainder.
            owed -= engine::AudioOutput::BufferFrames();
        }
        Stand(Frame);
    };
    float widest = 0;
    bool pictured = false;
    for (double t = 0; t < source.Clip->Length(); t += Frame) {
        mixFrame();
        widest = std::max(widest, Weight(ExpressionPreset::Aa));
        // The picture waits until the mouth is more than half open, and the flag limits it to one.
        if (!pictured && Weight(ExpressionPreset::Aa) > 0.5F && t > 0.2) {
            Face("loaded-avatar-mouth-aa");
            pictured = true;
        }
    }
    EXPECT_GT(widest, 0.5F) << "the mouth opens wide for the A";
    EXPECT_TRUE(pictured);

    // Mixing goes on after the clip has ended, so the analyser hears silence. The weights fall by
    // a tenth a frame and need about 66 frames from fully open to reach exactly 0; 144 leave room
    // for sound still buffered.
    for (int frame = 0; frame < 144; ++frame)
        mixFrame();
    for (ExpressionPreset mouth :
         {ExpressionPreset::Aa, ExpressionPreset::Ee, ExpressionPreset::Ih, ExpressionPreset::Oh, ExpressionPreset::Ou})
        EXPECT_EQ(Weight(mouth), 0.0F) << "closed in silence";
}

} // namespace
