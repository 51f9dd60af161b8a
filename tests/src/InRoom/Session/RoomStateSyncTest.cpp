/*
 * Feeds hand-made packets straight into RoomStateSync, without a connection, and checks the state
 * it then holds, the change events it raises and what it logs. A packet that can be read replaces
 * the current state and notifies the listeners; one that cannot leaves both alone. The join's seed
 * takes the same way but yields to a state that is already there. The last tests need no scene:
 * they check how the local user is recognised as host and which values the default settings carry.
 */
#include "InRoom/Session/RoomStateSync.h"

#include "SessionFixture.h"

#include <stdexcept>
#include <string>
#include <vector>

using namespace quamel;
using session_testing::Packet;

namespace {

// Sets just the fields that seeding and the host check look at; the rest stay as a new record has
// them.
RoomState StateOf(std::string worldId, std::string hostUserId, std::string hostId = "")
{
    RoomState state;
    state.world_id = std::move(worldId);
    state.host_user_id = std::move(hostUserId);
    state.host_id = std::move(hostId);
    return state;
}

class RoomStateSyncTest : public session_testing::SessionFixture {
protected:
    // Session belongs to the base fixture and is therefore constructed before this member adds its
    // component to it.
    RoomStateSync& Sync = Session.AddComponent<RoomStateSync>();
    std::vector<std::string> Raised;

    void SetUp() override
    {
        // Subscribed before each test body, so this listener comes ahead of those a test adds.
        // Recording the world ids keeps both the number and the order of the changes.
        Sync.OnStateChanged.Subscribe([this](const RoomState& state) { Raised.push_back(state.world_id); });
    }
    void Receive(std::string_view json) { Sync.OnIncoming(Packet(RoomStateSync::KindRoomState, json)); }
};

TEST_F(RoomStateSyncTest, AStateIsReadWholeAndLogged)
{
    // The unknown key at the end must be passed over without spoiling the rest of the read.
    Receive(R"({"room_id":"r","world_id":"w1","host_id":"u:pc","host_user_id":"u","peers":["a","b"],)"
            R"("capture_live":true,"peer_avatars":[{"peer_id":"a","url":"h.vrm","display_name":"A"}],)"
            R"("peer_seats":[{"seat_id":"s","peer_id":"b"}],"capture_source":"screen:1","ts_unix_ms":17,)"
            R"("settings":{"lighting":{"mood":"dusk","directional_intensity":1.6,"directional_color":[1,0.5,0]},)"
            R"("mic":{"all_peers_muted":true},"comfort":{"smooth_turn_deg_per_sec":45}},"unknown":{"x":1}})");

    const auto state = Sync.Current();
    ASSERT_TRUE(state);
    EXPECT_EQ(state->host_id, "u:pc");
    EXPECT_EQ(state->peers, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(state->capture_live);
    EXPECT_EQ(state->peer_avatars->at(0).url, "h.vrm");
    EXPECT_EQ(state->peer_seats.at(0).seat_id, "s");
    EXPECT_EQ(state->ts_unix_ms, 17);
    ASSERT_TRUE(state->settings);
    EXPECT_EQ(state->settings->lighting.directional_color, (std::vector<float>{1, 0.5F, 0}));
    EXPECT_TRUE(state->settings->mic.all_peers_muted);
    EXPECT_EQ(state->settings->comfort.smooth_turn_deg_per_sec, 45);
    EXPECT_EQ(Raised, (std::vector<std::string>{"w1"}));
    EXPECT_TRUE(Logged("[RoomStateSync] received room.state ("));
    // The check starts after the byte count, so it does not depend on the length of the JSON
    // above. The intensity is logged with two decimals, 1.6 as "1.60".
    EXPECT_TRUE(Logged("B) world=w1 host=u:pc dirInt=1.60"));
}

TEST_F(RoomStateSyncTest, NullAndMissingKeysReadAsAbsent)
{
    // A null string reads as empty and null settings as absent; neither makes the packet
    // unreadable.
    Receive(R"({"world_id":null,"host_id":"h","settings":null,"peers":null})");
    ASSERT_TRUE(Sync.Current());
    EXPECT_EQ(Sync.Current()->world_id, "");
    EXPECT_FALSE(Sync.Current()->settings);
    EXPECT_TRUE(Logged("world= host=h dirInt="));
    EXPECT_EQ(Raised.size(), 1U) << "a state without settings is installed like any other";
}

TEST_F(RoomStateSyncTest, CutShortForeignAndUnreadablePacketsChangeNothing)
{
    // A good state comes first, so that a bad packet which cleared or replaced it would be
    // noticed.
    Receive(R"({"world_id":"kept"})");

    engine::Bytes cutShort = Packet(RoomStateSync::KindRoomState, R"({"world_id":"x"})");
    cutShort.pop_back();
    Sync.OnIncoming(cutShort);
    // A different packet kind, with a body that would otherwise be readable.
    Sync.OnIncoming(Packet(3, R"({"world_id":"x"})"));
    Sync.OnIncoming(Packet(RoomStateSync::KindRoomState, ""));
    Receive(R"({"world_id":)");
    Receive(R"({"world_id":5})");

    EXPECT_EQ(Sync.Current()->world_id, "kept");
    EXPECT_EQ(Raised, (std::vector<std::string>{"kept"}));
    // Only the last two packets count as parse failures: JSON that breaks off, and a number where
    // a string belongs. The cut-short, foreign and empty ones are dropped before that without this
    // log line.
    EXPECT_EQ(CountLogged("[room.state] parse failed: "), 2);
}

TEST_F(RoomStateSyncTest, TrailingBytesAreIgnoredAndTheLastStateWinsWhateverItsTime)
{
    engine::Bytes trailing = Packet(RoomStateSync::KindRoomState, R"({"world_id":"a","ts_unix_ms":200})");
    // The extra brace would make the JSON invalid if it were read, so the body must end where the
    // frame says and not where the bytes do.
    trailing.push_back('}');
    Sync.OnIncoming(trailing);
    // Its timestamp is lower, 100 against 200, and it still replaces the first: the order of
    // arrival decides.
    Receive(R"({"world_id":"b","ts_unix_ms":100})");

    EXPECT_EQ(Raised, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Sync.Current()->world_id, "b");
}

TEST_F(RoomStateSyncTest, AListenerThatThrowsIsLoggedAndSkipsTheRestButTheStateStays)
{
    // Listeners run in the order they subscribed: the fixture's recorder, this one, then the late
    // one, which the exception keeps from being called.
    Sync.OnStateChanged.Subscribe([](const RoomState&) { throw std::runtime_error("listener broke"); });
    bool lateListenerCalled = false;
    Sync.OnStateChanged.Subscribe([&](const RoomState&) { lateListenerCalled = true; });

    Receive(R"({"world_id":"w"})");

    EXPECT_EQ(Sync.Current()->world_id, "w");
    // A listener's exception is logged under the same prefix as unreadable JSON, so that line in a
    // log does not prove that the packet was bad.
    EXPECT_TRUE(Logged("[room.state] parse failed: listener broke"));
    EXPECT_FALSE(lateListenerCalled);
}

TEST_F(RoomStateSyncTest, TheJoinSeedOnlyFillsAnEmptyRoom)
{
    Sync.SeedFromJoinResponse(StateOf("seeded", "u"));
    EXPECT_EQ(Sync.Current()->host_user_id, "u");
    Receive(R"({"world_id":"hosted"})");
    // Comes after a state from the host, so it neither changes the current state nor raises an
    // event; the first seed, into an empty room, did both.
    Sync.SeedFromJoinResponse(StateOf("late seed", ""));

    EXPECT_EQ(Raised, (std::vector<std::string>{"seeded", "hosted"}));
    EXPECT_EQ(Sync.Current()->world_id, "hosted");
}

struct HostCase {
    const char* Name;
    const char* HostUserId;
    const char* HostId;
    const char* LocalUserId;
    bool IsHost;
};

// The user part of a peer id ends at its first colon, and a leading "anon-" is ignored on both
// sides. So "anon-u1:quest" gives "anon-u1", then "u1", which matches the local "u1". Either host
// id is enough for a match. An id with nothing left after the prefix matches nobody, even when
// both sides are reduced to nothing.
TEST(RoomStateHostCheckTest, TheHostIsFoundByUserIdOrByTheUserPartOfThePeerId)
{
    const HostCase cases[] = {
        {"same user id", "u1", "", "u1", true},
        {"anon- prefix on the local id", "u1", "", "anon-u1", true},
        {"anon- prefix on the host's id", "anon-u1", "", "u1", true},
        {"by peer id when the user id is empty", "", "anon-u1:quest", "u1", true},
        {"by peer id when the user id names someone else", "u2", "u1:quest:extra", "u1", true},
        {"peer id without a colon", "", "u1", "u1", true},
        {"someone else", "u2", "u2:pc", "u1", false},
        {"letter case matters", "U1", "U1:pc", "u1", false},
        {"empty local id", "u1", "u1:pc", "", false},
        {"a local id that is only the prefix names nobody", "", "anon-:pc", "anon-", false},
        {"nothing to compare", "", "", "u1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const RoomState state = StateOf("", c.HostUserId, c.HostId);
        EXPECT_EQ(RoomStateSync::IsLocalHost(&state, c.LocalUserId), c.IsHost);
    }
    // Without a state, as before the first seed or packet, nobody counts as the host.
    EXPECT_FALSE(RoomStateSync::IsLocalHost(nullptr, "u1"));
}

// A plainly constructed record has an empty mood, zero numbers and no colours, so code that wants
// usable lighting has to ask for the defaults explicitly.
TEST(RoomSettingsTest, DefaultsDifferFromANewRecord)
{
    const RoomSettings defaults = RoomSettings::Default();
    EXPECT_EQ(defaults.lighting.mood, "daylight");
    EXPECT_FLOAT_EQ(defaults.lighting.time_of_day, 0.55F);
    EXPECT_FLOAT_EQ(defaults.lighting.directional_intensity, 1.6F);
    EXPECT_EQ(defaults.lighting.ambient_color, (std::vector<float>{0.55F, 0.56F, 0.6F}));
    EXPECT_FLOAT_EQ(defaults.comfort.smooth_turn_deg_per_sec, 90);

    const RoomSettings blank;
    EXPECT_EQ(blank.lighting.mood, "");
    EXPECT_EQ(blank.lighting.time_of_day, 0);
    EXPECT_TRUE(blank.lighting.directional_color.empty());
}

} // namespace
