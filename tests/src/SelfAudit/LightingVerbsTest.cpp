/*
 * Runs the mood, brightness, ambient, floor, pbr and clip verbs and checks the reply together with
 * the effect on the rig, the room channel, the materials or the mirrors. The first two depend on
 * who hosts the room: without a publisher or as a guest a mood lights the local rig, while the
 * host only sends it and waits for the room state. A test that needs a publisher calls Publisher
 * before its first verb.
 */
#include "Auth/IdentityProvider.h"
#include "Core/Files.h"
#include "Core/Json.h"
#include "Core/Text.h"
#include "InRoom/Session/RoomStateSync.h"
#include "InRoom/Session/SettingsPublisher.h"
#include "Render/Light.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "SelfAudit/DebugControlChannel.h"
#include "Worlds/Lighting/QuamelLightRig.h"
#include "Worlds/PlanarReflections.h"
#include "Worlds/WorldLoader.h"
#include "src/InRoom/Session/SessionFixture.h"

#include <string>

using namespace quamel;

namespace {

/// A room with its settings publisher; the channel's verbs are run straight, as the poll would run them.
class LightingVerbsTest : public session_testing::SessionFixture {
protected:
    DebugControlChannel& Debug = World().Create("DebugControlChannel").AddComponent<DebugControlChannel>();

    /// The result lines that the command appended, without their frame numbers.
    std::string Run(const std::string& command)
    {
        // The result file grows, so the new text is what lies past the old length; a file that
        // cannot be read counts as empty. The first ": " ends the frame prefix, and the count of
        // size - colon - 3 also drops the last newline: "f: ab" plus a newline has size 6 and its
        // colon at 1, which leaves the 2 characters "ab".
        const std::string before = engine::Files::ReadText(Debug.ResultPath()).value_or("");
        Debug.Execute(command);
        const std::string after = engine::Files::ReadText(Debug.ResultPath()).value_or("");
        const std::string added = after.substr(before.size());
        const auto colon = added.find(": ");
        return colon == std::string::npos ? added : added.substr(colon + 2, added.size() - colon - 3);
    }

    // The seeded state names the host, and the verbs publish when that is the local user's id and
    // refuse for another. The state must therefore be in place before a verb runs.
    SettingsPublisher& Publisher(const std::string& hostUserId)
    {
        auto& sync = Session.AddComponent<RoomStateSync>();
        auto& publisher = Session.AddComponent<SettingsPublisher>();
        publisher.Channel = &Channel;
        publisher.RoomState = &sync;
        publisher.TokenStore = std::make_shared<TokenStore>();
        RoomState state;
        state.host_user_id = hostUserId;
        sync.SeedFromJoinResponse(state);
        return publisher;
    }

    RoomSettings Sent(std::size_t index) const
    {
        return engine::json::Read<RoomSettings>(SentPayload(index)).value_or(RoomSettings{});
    }
    // Goes through EnsureExists, so it cannot show that no rig exists; the host test uses
    // FindFirst for that.
    static float SunIntensity() { return QuamelLightRig::EnsureExists().Sun()->Intensity; }
};

TEST_F(LightingVerbsTest, OutsideARoomTheMoodIsAppliedHereAndTheBrightnessHasNowhereToGo)
{
    EXPECT_EQ(Run("mood Sunset"), "mood 'Sunset' applied locally (no SettingsPublisher in scene)");
    EXPECT_EQ(SunIntensity(), 0) << "the sun of a sunset is below the horizon";
    // Without an argument the verb takes daylight.
    EXPECT_EQ(Run("mood"), "mood 'daylight' applied locally (no SettingsPublisher in scene)");
    EXPECT_GT(SunIntensity(), 2);
    EXPECT_EQ(Run("brightness 2"), "brightness: no SettingsPublisher (not in room)");
}

TEST_F(LightingVerbsTest, AGuestIsRefusedAndLightsOnlyItsOwnHeadset)
{
    Publisher("someone-else");
    EXPECT_EQ(Run("mood night"), "mood 'night' applied locally (not host / DC closed \u2014 publish refused)");
    EXPECT_EQ(SunIntensity(), 0);
    EXPECT_EQ(Run("brightness 1.5"),
              "brightness 1.5 EV dropped \u2014 not host (EV rides room.state; no local fallback)");
    EXPECT_TRUE(Room.Sent.empty());
}

TEST_F(LightingVerbsTest, TheHostPublishesAndNothingChangesUntilTheRoomAnswers)
{
    Publisher(IdentityProvider::UserID());
    // The reply repeats the 5.0 asked for, while the payload checked next carries 3.
    EXPECT_EQ(Run("brightness 5"), "brightness 5.0 EV published (host)");
    EXPECT_FLOAT_EQ(Sent(0).lighting.brightness_ev, 3) << "the publisher clamps";
    EXPECT_EQ(Run("mood cinema"), "mood 'cinema' published (host) \u2014 room.state echo applies it to every peer");
    EXPECT_EQ(Sent(1).lighting.mood, "cinema");
    EXPECT_FALSE(World().FindFirst<QuamelLightRig>()) << "the host's own headset waits for the room state too";
}

TEST_F(LightingVerbsTest, TheAmbientMultiplierReplacesTheComputedOneUntilMinusOne)
{
    Run("mood daylight");
    // Read before the override and written with the two decimals of the reply, so that the two
    // texts can match.
    const std::string computed = engine::FixedPoint(QuamelLightRig::LastAppliedAmbientBoost(), 2);
    EXPECT_EQ(Run("ambient 0"), "ambient mult 0.00: applied boost " + computed + " \u2192 0.00; -1=computed");
    EXPECT_EQ(Run("mood night"), "mood 'night' applied locally (no SettingsPublisher in scene)");
    EXPECT_EQ(QuamelLightRig::LastAppliedAmbientBoost(), 0) << "it stays in force for later moods";
    // -1 brings back the computed boost of the mood now in force, which is night and no longer
    // daylight.
    EXPECT_EQ(Run("ambient -1"), "ambient mult -1.00: applied boost 0.00 \u2192 0.57; -1=computed");

    RoomStateSync::LightingSettings custom;
    custom.mood = "custom";
    custom.ambient_intensity = 1;
    QuamelLightRig::EnsureExists().ApplyMood(custom);
    // In the custom mood the multiplier has nothing to scale, so the boost stays at the 0.57 left
    // by night.
    EXPECT_EQ(Run("ambient 2"), "ambient mult 2.00: applied boost 0.57 \u2192 0.57; -1=computed \u2014 NO-OP in custom "
                                "mood (boost only applies to mood presets)");
}

TEST_F(LightingVerbsTest, AmbientBeforeAnyLightingLightsDaylight)
{
    // No mood has been set, so the boost starts at 0.00; the sun's intensity then shows that the
    // verb has lit daylight.
    EXPECT_EQ(Run("ambient 0.5"), "ambient mult 0.50: applied boost 0.00 \u2192 0.50; -1=computed");
    EXPECT_GT(SunIntensity(), 2);
}

TEST_F(LightingVerbsTest, FloorAndPbrActOnTheLoadedWorldAndReportEvenWithoutOne)
{
    EXPECT_EQ(Run("floor 0.3"), "albedo floor set to 0.30 (re-floored loaded world; 0=restore originals)");
    EXPECT_TRUE(Logged("[WorldLoader] ReFloorWorld: no loaded world to re-floor."));

    engine::Object& world = World().Create("ImportedScene");
    auto& renderer = world.AddComponent<engine::MeshRenderer>();
    renderer.Mesh = engine::Primitives::Get(engine::PrimitiveType::Cube);
    // 0.1 lies below both floors, 0.3 and 0.5, so each lifts it. The return to 0.1 at floor 0
    // shows that the written colour is remembered and not the last lifted one.
    auto material = engine::Primitives::LitMaterial(glm::vec4(0.1F, 0.1F, 0.1F, 1));
    material->SetFloat("_Metallic", 0.8F);
    renderer.SetMaterial(material);
    WorldLoader::ApplyAlbedoFloor(&world);

    EXPECT_EQ(Run("floor 0.5"), "albedo floor set to 0.50 (re-floored loaded world; 0=restore originals)");
    EXPECT_NEAR(material->GetColor("_BaseColor").r, 0.5F, 1e-3F) << "the floor is a level of the colour as written";
    EXPECT_EQ(Run("floor 0"), "albedo floor set to 0.00 (re-floored loaded world; 0=restore originals)");
    EXPECT_NEAR(material->GetColor("_BaseColor").r, 0.1F, 1e-3F) << "0 puts the colours back";

    EXPECT_EQ(Run("pbr -1 0.2"), "pbr set metallic=-1.00 smoothness=0.20 on loaded world");
    EXPECT_FLOAT_EQ(material->GetFloat("_Metallic"), 0.8F) << "a negative value leaves metal alone";
    EXPECT_FLOAT_EQ(material->GetFloat("_Smoothness"), 0.2F);
    // The floor is a static that outlives this test's world, so it is put back for the tests that
    // follow.
    WorldLoader::AlbedoFloor = 0;
}

TEST_F(LightingVerbsTest, ClipSetsTheOffsetOfEveryActiveMirror)
{
    // This value reaches no mirror and is not kept for later ones: the hidden mirror made
    // afterwards still has 0.07.
    EXPECT_EQ(Run("clip 0.05"), "clip plane offset set to 0.050 on 0 mirror(s)");
    auto& first = World().Create("MirrorA").AddComponent<PlanarReflections>();
    auto& second = World().Create("MirrorB").AddComponent<PlanarReflections>();
    auto& hidden = World().Create("MirrorC").AddComponent<PlanarReflections>();
    hidden.Object().SetActive(false);
    EXPECT_EQ(Run("clip 0.125"), "clip plane offset set to 0.125 on 2 mirror(s)");
    EXPECT_FLOAT_EQ(first.m_settings.m_ClipPlaneOffset, 0.125F);
    EXPECT_FLOAT_EQ(second.m_settings.m_ClipPlaneOffset, 0.125F);
    EXPECT_FLOAT_EQ(hidden.m_settings.m_ClipPlaneOffset, 0.07F) << "an inactive mirror keeps its own";
}

} // namespace
