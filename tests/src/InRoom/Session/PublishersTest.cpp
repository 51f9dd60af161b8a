/*
 * Checks the two components through which the host's user changes a room, one for its settings and
 * one for its world and source, against a test room that records what is sent. Both read who the
 * host is from the same room state, which the tests seed as a join response would. Publishing
 * needs the local user to be the host, a connected peer and a payload that fits one frame; each
 * refusal is told by its log line and by nothing being sent.
 */
#include "Auth/IdentityProvider.h"
#include "Core/Json.h"
#include "InRoom/Session/HostControlPublisher.h"
#include "InRoom/Session/RoomStateSync.h"
#include "InRoom/Session/SettingsPublisher.h"
#include "SessionFixture.h"

#include <memory>
#include <string>

using namespace quamel;

namespace {

class PublishersTest : public session_testing::SessionFixture {
protected:
    RoomStateSync& RoomState = Session.AddComponent<RoomStateSync>();
    SettingsPublisher& Settings = Session.AddComponent<SettingsPublisher>();
    HostControlPublisher& HostControl = Session.AddComponent<HostControlPublisher>();

    void SetUp() override
    {
        const auto tokens = std::make_shared<TokenStore>();
        Settings.Channel = &Channel;
        Settings.RoomState = &RoomState;
        Settings.TokenStore = tokens;
        HostControl.Channel = &Channel;
        HostControl.RoomState = &RoomState;
        HostControl.TokenStore = tokens;
    }

    void Seed(std::string hostUserId, std::string hostId, std::optional<RoomSettings> settings = std::nullopt)
    {
        // The qualified name is needed because the fixture's RoomState member hides the type of
        // the same name.
        quamel::RoomState state;
        state.host_user_id = std::move(hostUserId);
        state.host_id = std::move(hostId);
        state.settings = std::move(settings);
        RoomState.SeedFromJoinResponse(std::move(state));
    }
    void HostTheRoom(std::optional<RoomSettings> settings = std::nullopt)
    {
        // The host id is left empty, so the match rests on the user id alone.
        Seed(IdentityProvider::UserID(), "", std::move(settings));
    }

    RoomSettings SentSettings(std::size_t index) const
    {
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value. A payload that cannot be read gives an empty RoomSettings.
        EXPECT_EQ(SentKind(index), SettingsPublisher::KindClientSettings);
        return engine::json::Read<RoomSettings>(SentPayload(index)).value_or(RoomSettings{});
    }
};

TEST_F(PublishersTest, NobodyButTheHostMayPublishEvenBeforeTheFirstState)
{
    EXPECT_FALSE(Settings.IsLocalUserHost());
    EXPECT_FALSE(Settings.SetMood("sunset"));
    HostControl.SetWorld("w");
    Seed("someone", "someone:pc");
    EXPECT_FALSE(Settings.SetBrightnessEv(1));

    EXPECT_TRUE(Room.Sent.empty());
    // Two lines for two attempts: the mood before any state was known and the brightness after
    // someone else was seeded as host. Asking IsLocalUserHost logs nothing.
    EXPECT_EQ(CountLogged("[SettingsPublisher] dropped — not local host."), 2);
    EXPECT_TRUE(Logged("[HostControlPublisher] dropped — not local host."));
}

TEST_F(PublishersTest, TheHostByPeerIdAloneMayPublishOnceThePeerIsConnected)
{
    // With no host user id, the user has to be recognised inside the peer id, between "anon-" and
    // the device suffix.
    Seed("", "anon-" + IdentityProvider::UserID() + ":quest");
    Room.PeerConnected = false;
    EXPECT_FALSE(Settings.SetMood("sunset"));
    HostControl.SetSource("screen:1");
    EXPECT_TRUE(Logged("[SettingsPublisher] dropped — DC not open."));
    EXPECT_TRUE(Logged("[HostControlPublisher] dropped — DC not open."));

    Room.PeerConnected = true;
    EXPECT_TRUE(Settings.SetMood("sunset"));
    // Only the last call was sent; the mood refused earlier is not kept and sent on connecting.
    EXPECT_EQ(Room.Sent.size(), 1U);
}

TEST_F(PublishersTest, ExposureIsClampedAndAMoodResetsOnlyItsOwnValues)
{
    RoomSettings custom = RoomSettings::Default();
    custom.lighting.directional_color = {0.2F, 0.3F, 0.4F};
    custom.lighting.directional_intensity = 2.5F;
    custom.lighting.warmth = 0.7F;
    HostTheRoom(custom);

    struct ClampCase {
        float Asked;
        float Sent;
    };
    // Exposure is held to the range -3 to 3: 5 is sent as 3, -7.5 as -3, and 1.25 goes through as
    // it is.
    for (const auto& c : {ClampCase{5, 3}, ClampCase{-7.5F, -3}, ClampCase{1.25F, 1.25F}}) {
        ASSERT_TRUE(Settings.SetBrightnessEv(c.Asked));
        EXPECT_FLOAT_EQ(SentSettings(Room.Sent.size() - 1).lighting.brightness_ev, c.Sent);
    }

    ASSERT_TRUE(Settings.SetMood("sunset"));
    const auto sent = SentSettings(Room.Sent.size() - 1).lighting;
    EXPECT_EQ(sent.mood, "sunset");
    EXPECT_EQ(sent.brightness_ev, 0);
    EXPECT_EQ(sent.time_of_day, -1);
    // The room's warmth was 0.7, so the 0 shows a reset, while the directional colour and
    // intensity below are carried over from the room's settings.
    EXPECT_EQ(sent.warmth, 0);
    EXPECT_EQ(sent.directional_color, (std::vector<float>{0.2F, 0.3F, 0.4F}));
    EXPECT_FLOAT_EQ(sent.directional_intensity, 2.5F);
    EXPECT_TRUE(Logged("[SettingsPublisher] sent "));
    EXPECT_TRUE(Logged("B settings update: mood=sunset ev=0.00 tod=-1.00"));
    EXPECT_FLOAT_EQ(RoomState.Current()->settings->lighting.warmth, 0.7F) << "the room's own state is untouched";
}

TEST_F(PublishersTest, WithoutRoomSettingsTheDefaultsArePublished)
{
    HostTheRoom();
    ASSERT_TRUE(Settings.SetBrightnessEv(2));
    EXPECT_TRUE(Logged("[SettingsPublisher] no current settings yet; synthesizing default object for first publish."));
    EXPECT_EQ(SentSettings(0).lighting.mood, "daylight");
    EXPECT_FLOAT_EQ(SentSettings(0).comfort.smooth_turn_deg_per_sec, 90);
}

TEST_F(PublishersTest, HostControlValuesAreEscapedSoThePayloadStaysJson)
{
    HostTheRoom();
    HostControl.SetWorld("a\"b\\c\nd");
    // An empty source is a value like any other and is sent, not dropped.
    HostControl.SetSource("");

    ASSERT_EQ(Room.Sent.size(), 2U);
    EXPECT_EQ(SentKind(0), HostControlPublisher::KindClientHostControl);
    EXPECT_EQ(SentPayload(0), R"({"type":"world","value":"a\"b\\c\nd"})");
    EXPECT_EQ(SentPayload(1), R"({"type":"source","value":""})");
    EXPECT_TRUE(Logged("[HostControlPublisher] sent source="));
}

TEST_F(PublishersTest, PayloadsLongerThanAFrameAreNotSent)
{
    RoomSettings huge = RoomSettings::Default();
    // Written out as "0.125,", each value takes six characters, so 20000 of them come to about
    // 120000, well above the 65535 a frame can hold.
    huge.lighting.ambient_color.assign(20000, 0.125F);
    // The user is made host first, so that size is the reason left for refusing.
    HostTheRoom();
    EXPECT_FALSE(Settings.Publish(huge));
    // The value alone already has the largest payload length, and the JSON around it takes the
    // payload over.
    HostControl.SetWorld(std::string(MaxFrameLength, 'w'));

    EXPECT_TRUE(Room.Sent.empty());
    EXPECT_TRUE(Logged("[SettingsPublisher] payload too large: "));
    EXPECT_TRUE(Logged("[HostControlPublisher] payload too large."));
}

} // namespace
