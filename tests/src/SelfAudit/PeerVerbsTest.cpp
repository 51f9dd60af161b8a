/*
 * Runs the verbs for the room's other participants against a voice mix and a fake peer and checks
 * their replies. The fixture supplies the voice side, so the RoomCast that a test adds is what
 * turns the 'missing' replies into a roster. fakepeer fills that roster, and the later verbs
 * address the peer by its index and change its mute and speech state, so the order of commands in
 * the long test matters.
 */
#include "Core/Files.h"
#include "InRoom/Presence/RoomCast.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "SelfAudit/DebugControlChannel.h"
#include "src/InRoom/Voice/VoiceFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quamel::DebugControlChannel;
using quamel::RoomCast;

/// The verbs that look at the room's other participants and their voices, run as the channel runs them.
class PeerVerbsTest : public voice_testing::VoiceMix {
protected:
    PeerVerbsTest() { Channel = &World().Create("DebugControlChannel").AddComponent<DebugControlChannel>(); }

    /// The text of the lines that one command appends, without their frame numbers.
    std::string Run(const std::string& command)
    {
        const auto path = Channel->ResultPath();
        const std::string before = engine::Files::ReadText(path).value_or("");
        Channel->Execute(command);
        std::string added = engine::Files::ReadText(path).value_or("").substr(before.size());
        std::string text;
        // One command may append several lines; each loses its prefix up to the first ": " and
        // they are joined by newlines. If the last has no newline, end is npos, substr runs to the
        // end of the text, and at is set to the text's size to stop the loop.
        for (std::size_t at = 0; at < added.size();) {
            const std::size_t end = added.find('\n', at);
            const std::string line = added.substr(at, end - at);
            text += (text.empty() ? "" : "\n") + line.substr(line.find(": ") + 2);
            at = end == std::string::npos ? added.size() : end + 1;
        }
        return text;
    }

    engine::Ref<DebugControlChannel> Channel;
};

TEST_F(PeerVerbsTest, WithoutTheParticipantManagerEachVerbSaysWhatIsMissing)
{
    EXPECT_EQ(Run("mutepeer"), "mutepeer: no SpatialVoice/RoomCast in scene");
    EXPECT_EQ(Run("fakepeer"), "fakepeer: no RoomCast (are we InRoom?)");
    EXPECT_EQ(Run("peername"), "peername: no RoomCast");
    EXPECT_EQ(Run("voiceprobe"), "voiceprobe: no SpatialVoice/RoomCast");
    EXPECT_EQ(Run("voiceheal"), "voiceheal: no SpatialVoice/RoomCast");
    EXPECT_EQ(Run("fakespeak 0"), "fakespeak: no SpatialVoice/RoomCast in scene");
}

TEST_F(PeerVerbsTest, TheFakePeerIsListedMutedForcedToSpeakAndProbed)
{
    World().Create("RoomCast").AddComponent<RoomCast>();
    EXPECT_EQ(Run("peername"), "peername: no remote peers");
    EXPECT_EQ(Run("voiceheal"), "voiceheal: no sources");
    const std::string id = RoomCast::FakePeerId;
    const std::string name = RoomCast::ShortName(id);
    EXPECT_EQ(Run("fakepeer"), "fakepeer spawned " + id + " | roster: [0]" + name);
    EXPECT_EQ(Run("fakepeer extra words"), "fakepeer spawned " + id + " | roster: [0]" + name) << "only once";
    EXPECT_EQ(Run("peername"), "peernames: [" + name + "]<" + id.substr(0, 16) + ">");

    // The peer is in the roster before it has a voice, hence no-src here and NO SOURCE later;
    // RegisterRemote further down gives it one.
    EXPECT_EQ(Run("mutepeer"), "mutepeer roster (1): [0]" + name + " muted=False vol=1.00 srcMute=no-src");
    EXPECT_NE(Run("mutepeer 0").find("SetPeerMuted(True); IsPeerMuted=True"), std::string::npos);
    EXPECT_TRUE(Voice->IsPeerMuted(id));
    Run("mutepeer 0");
    EXPECT_FALSE(Voice->IsPeerMuted(id)) << "twice gives the first state back";
    // With one peer the only valid index is 0, so -1 and 1 test both edges.
    EXPECT_EQ(Run("mutepeer -1"), "mutepeer: idx -1 out of range (have 1)");
    EXPECT_EQ(Run("mutepeer 1"), "mutepeer: idx 1 out of range (have 1)");

    EXPECT_EQ(Run("fakespeak"), "fakespeak: usage 'fakespeak <idx> [off]' (1 peer(s))");
    // A word other than 'off' still forces the level, and 'off' is matched in capitals too.
    EXPECT_EQ(Run("fakespeak 0 loud"), "fakespeak [0] " + name
                                           + " \u2192 forced level 0.40 (SpeakingIndicator glow "
                                             "shows next frame)");
    // Speech is expected only after a frame has run, whereas the clearing below is read back
    // without a step.
    Step();
    EXPECT_TRUE(Voice->IsSpeaking(id));
    EXPECT_EQ(Run("fakespeak 0 OFF"), "fakespeak [0] " + name
                                          + " \u2192 cleared (SpeakingIndicator glow shows next "
                                            "frame)");
    EXPECT_FALSE(Voice->IsSpeaking(id));
    EXPECT_EQ(Run("voiceprobe"), "voiceprobe [0] " + name + ": NO SOURCE");

    // Given a silent voice, the probe measures nothing, and the heal restarts it.
    voice_testing::FedTrack quiet("quiet", 0);
    // Using the peer's own id and transform puts the source below FakePeer, as the path checked
    // below shows.
    Voice->RegisterRemote(id, quiet.Track, &World().FindObject("FakePeer")->Transform);
    Play({&quiet}, 4);
    const std::string probe = Run("voiceprobe");
    EXPECT_NE(probe.find("playing=True enabled=True activeInHierarchy=True mute=False vol=1.00 rms=0.0000 path="),
              std::string::npos)
        << probe;
    EXPECT_NE(probe.find("/FakePeer/Voice-" + id), std::string::npos) << probe;
    // The voice was already enabled and playing, so the states before and after read the same.
    EXPECT_EQ(Run("voiceheal"), "voiceheal [0] " + name
                                    + ": was(enabled=True playing=True) now(enabled=True "
                                      "playing=True)");
}

} // namespace
