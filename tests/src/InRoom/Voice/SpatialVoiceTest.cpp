/*
 * Mixes remote voices offline and measures the samples, so volume, mute and direction are judged
 * by what a listener would hear. A fed track supplies a peer's sound, RegisterRemote ties it to an
 * avatar, and the mix is compared by loudness per channel. Other tests follow one peer's audio
 * source as tracks and avatars are replaced, and step frames to watch the speaking level. A choice
 * of volume belongs to the peer's id, not to the source, and so survives without one.
 */
#include "Avatar/IAvatarPoseApplier.h"
#include "Avatar/RobotFallback.h"
#include "InRoom/Environment/RoomSettingsApplier.h"
#include "InRoom/Session/RoomStateSync.h"
#include "InRoom/Voice/AudioGain.h"
#include "VoiceFixture.h"

#include <gtest/gtest.h>

namespace {

using quamel::AudioGain;
using quamel::SpatialVoice;
using voice_testing::FedTrack;

class SpatialVoiceTest : public voice_testing::VoiceMix {};

TEST_F(SpatialVoiceTest, AVoicePlaysFromItsAvatarAtTheListenersChoiceOfVolumeAndMute)
{
    FedTrack peer("voice-a");
    // The source becomes a child of the avatar. This plain object has no eyes to measure, so the
    // voice sits at the fixed height.
    Voice->RegisterRemote("peer-a", peer.Track, &Avatar("Remote-peer-a", {-1.5F, 0, 0}));
    engine::AudioSource* source = Voice->GetSource("peer-a");
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->Object().Name, "Voice-peer-a");
    EXPECT_EQ(source->Transform().LocalPosition(), glm::vec3(0, SpatialVoice::VoiceHeight, 0));

    // The first pass is not measured; the second gives the loudness the cases below are compared
    // with.
    Play({&peer}, 8);
    const auto out = Play({&peer}, 8);
    const float full = audio_test::Rms(out, 0);
    EXPECT_GT(full, 0.02F);
    // Channel 0 is the left ear and channel 1 the right.
    EXPECT_GT(full, 2 * audio_test::Rms(out, 1)) << "the avatar stands on the listener's left";

    auto& applier = World().Create("Applier").AddComponent<quamel::RoomSettingsApplier>();
    // Mutes everyone the way the host does, by a room state whose optional settings are filled in,
    // and not by setting the flag on the voice directly.
    const auto muteAll = [&](bool muted) {
        quamel::RoomStateSync::RoomState state;
        state.settings.emplace();
        state.settings->mic.all_peers_muted = muted;
        applier.HandleStateChanged(state);
    };
    // Holds the listener's choices and the host's mute, then the loudness expected and how the
    // volume is shared between source and gain.
    struct Case {
        const char* Name;
        float Volume;
        bool PeerMuted;
        bool AllMuted;
        float Loudness; // against the voice at full volume
        float SourceVolume;
        float Gain;
    };
    // The source carries the volume up to 1 and the gain what lies above: 0.4 gives 0.4 and 1,
    // while 2.5 gives 1 and 2.5. A choice of 7 is cut to 3. Muting silences the voice with both
    // factors at 1, even though the volume of 2.5 is still chosen.
    const Case cases[] = {
        {"quieter", 0.4F, false, false, 0.4F, 0.4F, 1},       {"louder", 2.5F, false, false, 2.5F, 1, 2.5F},
        {"clamped above three", 7, false, false, 3, 1, 3},    {"peer muted", 2.5F, true, false, 0, 1, 1},
        {"the host mutes everyone", 1, false, true, 0, 1, 1}, {"unmuted again", 1, false, false, 1, 1, 1},
    };
    for (const Case& c : cases) {
        Voice->SetPeerVolume("peer-a", c.Volume);
        Voice->SetPeerMuted("peer-a", c.PeerMuted);
        muteAll(c.AllMuted);
        const float heard = Heard({&peer});
        // The tolerance grows with the loudness but does not fall below 0.05: it is 0.05 for a
        // muted voice and 0.15 at three times the volume.
        EXPECT_NEAR(heard / full, c.Loudness, 0.05F * std::max(c.Loudness, 1.0F)) << c.Name;
        EXPECT_FLOAT_EQ(source->Volume, c.SourceVolume) << c.Name;
        EXPECT_FLOAT_EQ(source->Object().GetComponent<AudioGain>()->Gain, c.Gain) << c.Name;
        EXPECT_EQ(Voice->MuteOthers, c.AllMuted) << c.Name;
    }
}

TEST_F(SpatialVoiceTest, AGainAmplifiesOnlyAboveItsPassThrough)
{
    auto& source = AddSource("desktop", audio_test::Tone(440, 0.2F));
    source.Loop = true;
    source.Play();
    auto& gain = source.Object().AddComponent<AudioGain>();
    // The peak of the untouched tone is the measure for all later ones.
    const float plain = audio_test::Peak(Mix(4));
    // A gain of 1.0001 still counts as 1 and leaves the sound as it is, while 1.001 is already
    // applied.
    for (const auto& [g, expected] : {std::pair{1.0001F, 1.0F}, {1.001F, 1.001F}, {2.0F, 2.0F}}) {
        gain.Gain = g;
        // One block is mixed and dropped after the change, so the measurement does not include the
        // change itself.
        Mix(1);
        EXPECT_NEAR(audio_test::Peak(Mix(4)) / plain, expected, 1e-4F) << g;
    }
    // The desktop's volume is split the same way as a voice's.
    AudioGain::ApplyVolume(source, &gain, 0.5F);
    Mix(1);
    EXPECT_NEAR(audio_test::Peak(Mix(4)) / plain, 0.5F, 1e-3F);
}

TEST_F(SpatialVoiceTest, ASecondTrackForTheSamePeerRebindsItsOneSource)
{
    FedTrack first("first");
    FedTrack second("second");
    auto& avatar = Avatar("Remote-p", {0, 0, 2});
    auto& later = Avatar("Remote-VRM-p", {0, 0, 3});
    Voice->RegisterRemote("p", first.Track, &avatar);
    engine::AudioSource* source = Voice->GetSource("p");
    // The second call keeps the source object, so pointers to it stay valid, and only its track
    // and parent change.
    Voice->RegisterRemote("p", second.Track, &later);
    EXPECT_EQ(Voice->GetSource("p"), source);
    EXPECT_EQ(source->Transform().Parent(), &later);
    EXPECT_EQ(Voice->ActivePeers(), std::vector<std::string>{"p"});
    EXPECT_EQ(CountLogged("RegisterRemote CREATE peer=p"), 1);
    EXPECT_EQ(CountLogged("RegisterRemote REUSE peer=p"), 1);

    // A track this peer no longer plays cannot take its voice away; the one it plays can.
    EXPECT_FALSE(Voice->ReleaseTrack("p", first.Track.get()));
    EXPECT_NE(Voice->GetSource("p"), nullptr);
    EXPECT_TRUE(Voice->ReleaseTrack("p", second.Track.get()));
    EXPECT_EQ(Voice->GetSource("p"), nullptr);

    // The peer has no source at this moment. The choice is kept under its id and is there when the
    // peer registers again.
    Voice->SetPeerVolume("p", 2);
    Voice->RegisterRemote("p", first.Track, &avatar);
    EXPECT_FLOAT_EQ(Voice->GetPeerVolume("p"), 2) << "choices outlive the source";
    // A peer that was never seen counts as unmuted at volume 1.
    EXPECT_FALSE(Voice->IsPeerMuted("nobody"));
    EXPECT_FLOAT_EQ(Voice->GetPeerVolume("nobody"), 1);
}

TEST_F(SpatialVoiceTest, TheLevelRisesByHalfTheGapAndFallsByATenth)
{
    // A square wave has the same loudness in every window.
    FedTrack peer("square");
    Voice->RegisterRemote("p", peer.Track, &Avatar("Remote-p", {0, 0, 1}));
    Step();
    // Enough for the eight blocks mixed below, and not so far ahead that the voice skips to catch up.
    std::vector<float> square(10 * engine::AudioOutput::BufferFrames());
    // The sign changes every 24 samples, so the wave stays at 0.1 in size throughout and its
    // loudness is 0.1.
    for (std::size_t i = 0; i < square.size(); ++i)
        square[i] = (i / 24) % 2 ? 0.1F : -0.1F;
    peer.Ring->Write(square.data(), static_cast<int>(square.size()));
    // Room for eight blocks of two interleaved channels.
    std::vector<float> out(8 * engine::AudioOutput::BufferFrames() * 2);
    engine::AudioOutput::RenderOffline(out);
    // Mixing alone does not move the level; it changes when a frame is stepped.
    ASSERT_FLOAT_EQ(Voice->Level("p"), 0);

    // From 0 the level rises by half of 0.1 to 0.05, and then by half of the remaining 0.05 to
    // 0.075.
    Step();
    EXPECT_NEAR(Voice->Level("p"), 0.05F, 1e-4F);
    Step();
    EXPECT_NEAR(Voice->Level("p"), 0.075F, 1e-4F);
    EXPECT_TRUE(Voice->IsSpeaking("p"));

    // Muted, the level closes a tenth of what is left each frame: from 0.075 it takes 18 frames to reach 0.012.
    Voice->SetPeerMuted("p", true);
    // The limit of 100 ends the loop even if the level never falls far enough.
    int frames = 0;
    for (; Voice->IsSpeaking("p") && frames < 100; ++frames)
        Step();
    // After 17 frames the level is about 0.0125, still speaking; the eighteenth brings it to about
    // 0.0113, below 0.012.
    EXPECT_EQ(frames, 18);
    EXPECT_NEAR(Voice->Level("p"), 0.075F * std::pow(0.9F, 18), 1e-5F);
}

TEST_F(SpatialVoiceTest, AForcedLevelSpeaksWhateverThePeerPlaysUntilCleared)
{
    // The track plays at amplitude 0, so any level must come from the forced value.
    FedTrack peer("quiet", 0);
    Voice->RegisterRemote("p", peer.Track, &Avatar("Remote-p", {0, 0, 1}));
    Voice->DebugForceSpeaking("p", 0.5F);
    // A level can also be forced for a peer that was never registered and has no source.
    Voice->DebugForceSpeaking("no-source", 0.5F);
    for (int frame = 0; frame < 3; ++frame) {
        Play({&peer}, 1);
        EXPECT_FLOAT_EQ(Voice->Level("p"), 0.5F);
        EXPECT_TRUE(Voice->IsSpeaking("no-source"));
    }
    Voice->DebugForceSpeaking("p", 0);
    // Clearing takes the level to 0 at once, without the slow fall a voice normally has.
    EXPECT_FLOAT_EQ(Voice->Level("p"), 0);
    Play({&peer}, 1);
    EXPECT_FALSE(Voice->IsSpeaking("p"));
}

TEST_F(SpatialVoiceTest, AVoiceMovesToTheAvatarThatReplacesTheRobotAndLeavesWithItsPeer)
{
    FedTrack peer("t");
    auto& avatar = Avatar("Remote-p", {0, 0, 1});
    Voice->RegisterRemote("p", peer.Track, &avatar);
    Step();
    engine::AudioSource* source = Voice->GetSource("p");
    // Switching the source off also stops its playing, so both changes are expected in the log.
    source->SetEnabled(false);
    // Three frames pass but each line appears once: a change is logged, not a state.
    Step(1.0 / 72, 3);
    EXPECT_EQ(CountLogged("[SpatialVoice] p flipped ENABLED\u2192DISABLED"), 1);
    EXPECT_EQ(CountLogged("[SpatialVoice] p flipped PLAYING\u2192STOPPED"), 1);

    // The loaded avatar (or, when the load failed, the robot that stands in for it) takes the voice over, and it
    // sounds again from where that one stands.
    auto& vrm = Avatar("Remote-VRM-p", {2, 0, 0});
    // Moving the voice also switches its source on and starts it again, whatever state it was left
    // in.
    Voice->Reparent("p", &vrm);
    EXPECT_TRUE(source->Enabled());
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_EQ(source->Transform().Parent(), &vrm);
    Play({&peer}, 8);
    const auto out = Play({&peer}, 8);
    EXPECT_GT(audio_test::Rms(out, 1), 0.02F);
    EXPECT_GT(audio_test::Rms(out, 1), 2 * audio_test::Rms(out, 0)) << "from the right, where the avatar stands";

    // On an avatar the voice sounds from its eyes, not its feet.
    engine::Object& robot = quamel::RobotFallback::Build(nullptr);
    // The robot has a pose applier, which knows the height of its eyes. The next frame puts the
    // voice there in place of the fixed height.
    Voice->Reparent("p", &robot.Transform);
    Step();
    const float eyes = robot.GetComponent<quamel::IAvatarPoseApplier>()->EyeHeightFromRoot();
    EXPECT_GT(eyes, 1);
    EXPECT_NEAR(source->Transform().LocalPosition().y, eyes, 1e-4F);

    Voice->UnregisterRemote("p");
    Step();
    EXPECT_EQ(Voice->GetSource("p"), nullptr);
    EXPECT_TRUE(Voice->ActivePeers().empty());
    // The track is still being fed, so the silence comes from the removed source and not from a
    // lack of sound.
    EXPECT_LT(Heard({&peer}), 1e-4F) << "a peer who leaves takes the voice along";
}

} // namespace
