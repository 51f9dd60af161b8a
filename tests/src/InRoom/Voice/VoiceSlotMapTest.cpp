/*
 * Pairs microphone slots with peers and checks whose avatar each voice sounds from. A slot needs
 * two things, which may come in either order: a track, given with its stream id, and a peer, given
 * in a slot-map packet. Once both are there, the slot map asks the Cast callbacks for the peer's
 * avatar and attaches the track to a source of the shared Voice. The tests read the outcome back
 * from Voice, by peer id or by mixing fed noise and comparing the ears.
 */
#include "InRoom/Voice/VoiceSlotMap.h"
#include "InRoom/Session/Frames.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "VoiceFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <tuple>

namespace {

using quamel::VoiceSlotMap;
using voice_testing::FedTrack;

/// The host's voice slots over a room whose participants stand where the test puts them; the skipped ids are the
/// local user's and the host's streamer's.
class VoiceSlotMapTest : public voice_testing::VoiceMix {
protected:
    VoiceSlotMapTest()
    {
        // The base fixture's constructor has already made Voice. It and the callbacks are set
        // before any track or packet comes in, since attaching a voice uses them.
        Slots.Voice = Voice;
        Slots.Cast.ShouldSkip = [](const std::string& peer) { return peer == "me" || peer.ends_with(":pc"); };
        Slots.Cast.AvatarFor = [this](const std::string& peer) {
            // The reference points into the map: the first call for a peer finds null and creates
            // the avatar, later calls return the same one. A peer's place must therefore be set
            // before its first voice; without one it stands 2 m ahead of the listener.
            engine::Transform*& avatar = Avatars[peer];
            if (!avatar)
                avatar = &Avatar("Remote-" + peer, Places.contains(peer) ? Places[peer] : glm::vec3(0, 0, 2));
            return avatar;
        };
        Slots.Cast.Attached = [this](const std::string& peer) { ++AttachedCalls[peer]; };
    }

    // The id goes into the JSON unescaped, so it must hold no quote or backslash. An empty peer
    // unmaps the slot.
    static engine::Bytes MapPacket(int slot, const std::string& peer)
    {
        return quamel::PacketFrame::Write(VoiceSlotMap::KindMicSlotMap,
                                          "{\"slot\":" + std::to_string(slot) + ",\"peer\":\"" + peer + "\"}");
    }
    void Map(int slot, const std::string& peer) { Slots.OnMicSlotMapFrame(MapPacket(slot, peer)); }
    void Arrive(int slot, FedTrack& track)
    {
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_TRUE(Slots.OnRemoteAudioTrack(track.Track, "quamel-mic-slot-" + std::to_string(slot)));
    }

    /// How loud each ear hears the slot's track now.
    std::pair<float, float> Ears(FedTrack& track)
    {
        // The first eight blocks carry the mix past the ring's latency and are thrown away; only
        // the second eight are measured.
        Play({&track}, 8);
        const auto out = Play({&track}, 8);
        return {audio_test::Rms(out, 0), audio_test::Rms(out, 1)};
    }

    VoiceSlotMap Slots;
    std::map<std::string, glm::vec3> Places;
    std::map<std::string, engine::Transform*> Avatars;
    std::map<std::string, int> AttachedCalls;
};

TEST_F(VoiceSlotMapTest, AMappedSlotPlaysOnItsPeersAvatarWhicheverArrivesFirst)
{
    FedTrack slot3("slot-3");
    FedTrack slot4("slot-4");
    // The listener looks along +z with +x on its right, so P is heard on the left and Q on the
    // right.
    Places["P"] = {-2, 0, 0};
    Places["Q"] = {2, 0, 0};
    // Slot 3 gets its peer before its track and slot 4 its track before its peer, so both orders
    // are covered.
    Map(3, "P");
    Arrive(4, slot4);
    EXPECT_TRUE(Voice->ActivePeers().empty()) << "neither slot has both its track and its peer";
    Arrive(3, slot3);
    Map(4, "Q");

    for (const auto& [peer, track, onLeft] : {std::tuple{"P", &slot3, true}, {"Q", &slot4, false}}) {
        SCOPED_TRACE(peer);
        engine::AudioSource* source = Voice->GetSource(peer);
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(source->Transform().Parent(), Avatars[peer]);
        EXPECT_EQ(AttachedCalls[peer], 1) << "the lip sync is offered the voice once";
        const auto [left, right] = Ears(*track);
        EXPECT_GT(std::max(left, right), 0.02F);
        EXPECT_GT(onLeft ? left : right, 2 * (onLeft ? right : left)) << "heard from where the avatar stands";
    }
    EXPECT_TRUE(Logged("[RoomCast] mic-slot 3 \u2192 peer P attached"));
    EXPECT_TRUE(Logged("[RoomCast] mic-slot 4 \u2192 peer Q attached"));
}

TEST_F(VoiceSlotMapTest, AnUnmappedOrRemappedSlotStopsSoundingFromItsEarlierPeer)
{
    FedTrack slot1("slot-1");
    Places["A"] = {-2, 0, 0};
    Places["B"] = {2, 0, 0};
    Arrive(1, slot1);
    Map(1, "A");
    ASSERT_NE(Voice->GetSource("A"), nullptr);

    // The slot now carries B: the voice comes from B's avatar alone, and muting B silences it.
    Map(1, "B");
    // The old source has until the next frame to go; the lookup does not ask for it to vanish
    // within the packet call.
    Step();
    EXPECT_EQ(Voice->GetSource("A"), nullptr);
    ASSERT_NE(Voice->GetSource("B"), nullptr);
    const auto [left, right] = Ears(slot1);
    EXPECT_GT(right, 2 * left) << "B stands on the listener's right";
    // Muting B tells one source from two: a leftover source on A playing the same track would
    // still be heard.
    Voice->SetPeerMuted("B", true);
    EXPECT_LT(Ears(slot1).second, 1e-4F);
    // Lifted again so that the silence after unmapping cannot be owed to the mute.
    Voice->SetPeerMuted("B", false);

    // Unmapped, it carries nobody.
    Map(1, "");
    Step();
    EXPECT_EQ(Voice->GetSource("B"), nullptr);
    EXPECT_EQ(Slots.PeerOf(1), "");
    const auto [quietLeft, quietRight] = Ears(slot1);
    EXPECT_LT(std::max(quietLeft, quietRight), 1e-4F);
    EXPECT_FLOAT_EQ(Voice->GetPeerVolume("A"), 1) << "choices are not touched";
}

TEST_F(VoiceSlotMapTest, APeerWhoseVoiceMovedOnKeepsItWhenTheOldSlotIsUnmapped)
{
    FedTrack slot1("slot-1");
    FedTrack slot2("slot-2");
    FedTrack own("own");
    Arrive(1, slot1);
    Arrive(2, slot2);
    Map(1, "A");
    Map(2, "A");
    // Slot 2 took A over from slot 1, so clearing slot 1 must compare tracks and not simply detach
    // whatever A has.
    Map(1, "");
    ASSERT_NE(Voice->GetSource("A"), nullptr) << "A speaks on slot 2 now";
    // Each Ears call feeds and mixes a further stretch, so the two values come from different
    // noise of the same loudness.
    EXPECT_GT(std::max(Ears(slot2).first, Ears(slot2).second), 0.02F);

    // A track of A's own takes over too; unmapping slot 2 then leaves it.
    ASSERT_TRUE(Slots.OnRemoteAudioTrack(own.Track, "quamel-mic-A"));
    // The stream id above names the peer itself instead of a slot. Slot 2 is still mapped to A
    // here, but A's voice is no longer slot 2's to remove.
    Map(2, "");
    EXPECT_NE(Voice->GetSource("A"), nullptr);

    // A new track on a mapped slot replaces the old one on the same peer.
    FedTrack newer("slot-1-again");
    Map(1, "C");
    Arrive(1, newer);
    EXPECT_NE(Voice->GetSource("C"), nullptr);
    // Only the new track is fed, so any sound shows that the source changed over to it.
    EXPECT_GT(std::max(Ears(newer).first, Ears(newer).second), 0.02F);
}

TEST_F(VoiceSlotMapTest, StreamIdsOfOtherAudioAndSkippedPeersGiveNoVoice)
{
    FedTrack track("t");
    struct Case {
        const char* StreamId;
        bool Voice;
        const char* Peer;
    };
    // The flag is the return value: true means the id was taken as a microphone's, even if no
    // voice came of it, as with a slot number that is not a number or is too large. The row that
    // yields a peer stands last, because its voice stays active and would be counted in any row
    // after it.
    const Case cases[] = {
        {"quamel-desktop", false, nullptr},         {"", false, nullptr},
        {"quamel-mic-slot-x", true, nullptr},       {"quamel-mic-slot-99999999999", true, nullptr},
        {"quamel-mic-slot-", true, nullptr},        {"quamel-mic-me", true, nullptr},
        {"quamel-mic-anon-host:pc", true, nullptr}, {"quamel-mic-anon-u1:quest", true, "anon-u1:quest"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Slots.OnRemoteAudioTrack(track.Track, c.StreamId), c.Voice) << c.StreamId;
        const auto peers = Voice->ActivePeers();
        EXPECT_EQ(peers.size(), c.Peer ? 1U : 0U) << c.StreamId;
        if (c.Peer && !peers.empty())
            EXPECT_EQ(peers.front(), c.Peer);
    }
    // A skipped peer mapped to a slot gets nothing either.
    Arrive(4, track);
    Map(4, "me");
    // Looked up by name, since the voice from the last row is still active and the list is not
    // empty.
    EXPECT_EQ(Voice->GetSource("me"), nullptr);

    // Without a voice component a participant's track is the desktop's sound, which the caller plays.
    VoiceSlotMap bare;
    EXPECT_FALSE(bare.OnRemoteAudioTrack(track.Track, "quamel-mic-anon-u2:quest"));
    // A slot's track is claimed even without a voice component, unlike a track that names its
    // peer.
    EXPECT_TRUE(bare.OnRemoteAudioTrack(track.Track, "quamel-mic-slot-2"));
}

TEST_F(VoiceSlotMapTest, EveryCutOfASlotMapPacketIsDroppedAndBadJsonIsLogged)
{
    FedTrack track("t");
    Arrive(2, track);
    const engine::Bytes whole = MapPacket(2, "P");
    // Tries each length from 0 to one byte short of the whole. Slot 2 already has its track, so a
    // single accepted cut would give P a source.
    for (std::size_t length = 0; length < whole.size(); ++length)
        Slots.OnMicSlotMapFrame(engine::ByteView(whole.data(), length));
    EXPECT_EQ(Voice->GetSource("P"), nullptr);
    EXPECT_EQ(CountLogged("mic-slot-map parse"), 0) << "a short packet is dropped silently";

    // The frames are whole and only their JSON is wrong: no JSON at all, a slot given as text, an
    // array in place of an object, a peer given as a number. Each must log once, which makes four.
    for (const char* payload : {"not json", "{\"slot\":\"two\",\"peer\":\"P\"}", "[1,2]", "{\"slot\":2,\"peer\":7}"})
        Slots.OnMicSlotMapFrame(quamel::PacketFrame::Write(VoiceSlotMap::KindMicSlotMap, payload));
    EXPECT_EQ(CountLogged("[RoomCast] mic-slot-map parse: "), 4);
    EXPECT_TRUE(Voice->ActivePeers().empty());

    Slots.OnMicSlotMapFrame(whole);
    EXPECT_NE(Voice->GetSource("P"), nullptr) << "the map still works after all that";
}

} // namespace
