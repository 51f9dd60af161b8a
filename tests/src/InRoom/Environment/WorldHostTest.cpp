/*
 * These tests drive a WorldHost through the life of a room's world: the room state names it, a
 * fetch request goes to the host, a file or an error comes back, and the load ends in a world on
 * show or in the fallback room. Packets enter through RoomStateSync and WorldFetchSync, while
 * finished loads are mostly handed straight to OnWorldReady so that no real world file is needed.
 * The outcome is read from the requests sent, the loading curtain, the connecting overlay, the
 * fallback room and the count of reconciliations. A test calls StartHost before it uses Host, but
 * may deliver a state earlier.
 */
#include "InRoom/Environment/WorldHost.h"

#include "Canvas/Label.h"
#include "Core/Context.h"
#include "Core/Files.h"
#include "Core/Json.h"
#include "Core/Prefs.h"
#include "Home/Loading/CurtainBuilder.h"
#include "Home/Loading/LoadingCurtain.h"
#include "Home/Rig/Locomotion.h"
#include "Home/Rig/PlayerRig.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/Session/ConnectingOverlay.h"
#include "InRoom/Session/WorldFetchSync.h"
#include "Networking/JoinHandoff.h"
#include "Physics/PrimitiveColliders.h"
#include "Render/Camera.h"
#include "Render/Renderer.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Xr/Simulated/SimulatedDevice.h"
#include "src/InRoom/Session/SessionFixture.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quamel;
using Manifest = WorldLoader::WorldManifest;

namespace {

class WorldHostTest : public session_testing::SessionFixture {
protected:
    engine::Object& Rig = PlayerRig::Build(World());
    LoadingCurtain& Curtain = *BuildLoadingCurtain(World(), Rig);
    ConnectingOverlay& Overlay = ConnectingOverlay::Build(World());
    engine::Object& Fallback = World().Create("ProceduralRoom");
    DesktopScreenSurface& Screen = DesktopScreenSurface::Build(World(), {0, 1.7F, 3.9F}, {1, 0, 0, 0}, {3.2F, 1.8F});
    RoomStateSync& State = Session.AddComponent<RoomStateSync>();
    WorldFetchSync& Fetch = Session.AddComponent<WorldFetchSync>();
    engine::Object& HostObject = World().Create("WorldHost");
    // Null until StartHost, so that a test can prepare the scene, the handoff or the room state
    // before the host exists.
    WorldHost* Host = nullptr;
    int Reconciled = 0;

    void SetUp() override
    {
        // Without the channel the fetch requests would not reach the fixture's room, where
        // Requested looks for them.
        Fetch.Channel = &Channel;
        Step();
        // As the session does when the join starts.
        Overlay.Show();
    }

    // The references are set between adding the component and the first step, so the host has them
    // by the time its first frame runs.
    void StartHost()
    {
        Host = &HostObject.AddComponent<WorldHost>();
        Host->ProceduralRoom = &Fallback;
        Host->ScreenQuad = &Screen.TargetRenderer->Object();
        Host->WorldReconciled.Subscribe([this] { ++Reconciled; });
        Step();
    }

    // Only the world id is filled in; the state's other fields keep their defaults. An empty id
    // stands for a room without a world.
    void Deliver(const std::string& worldId)
    {
        RoomState state;
        state.world_id = worldId;
        State.OnIncoming(session_testing::Packet(RoomStateSync::KindRoomState, engine::json::Write(state)));
    }

    // Sends the host's refusal of a transfer, the way a failed fetch is reported. The id decides
    // whether it counts, since errors for a world that is no longer current are ignored.
    void HostError(const std::string& id, const std::string& error)
    {
        const WorldFetchSync::ErrorMsg message{.id = id, .error = error};
        Fetch.OnIncoming(session_testing::Packet(WorldFetchSync::KindWorldError, engine::json::Write(message)));
    }

    // The ids of the fetch requests among all the packets sent, oldest first and with repeats
    // kept, so a retry shows up as the same id twice.
    std::vector<std::string> Requested() const
    {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < Room.Sent.size(); ++i)
            if (SentKind(i) == WorldFetchSync::KindWorldFetch)
                ids.push_back(engine::json::Read<WorldFetchSync::FetchReq>(SentPayload(i)).value().id);
        return ids;
    }

    engine::Object& MakeWorldRoot() { return World().Create("WorldRoot"); }

    // The curtain stays up while anyone holds a ticket, so it comes down only when the last one is
    // released.
    bool CurtainDown() const { return !Curtain.HasActiveTickets(); }
    bool OverlayDismissed() const { return !Overlay.Object().ActiveSelf(); }
    // The text counts only while the label is active in the hierarchy, so a message left in a
    // hidden overlay reads as no error.
    std::string OverlayError() const
    {
        const auto* label = Overlay.ErrorLabel.Get();
        return label && label->Object().ActiveInHierarchy() ? label->Text : "";
    }
};

Manifest ManifestFromJson(std::string_view text)
{
    return engine::json::Read<Manifest>(text).value();
}

TEST_F(WorldHostTest, EachNewWorldOfTheRoomStateIsAskedForOnceAndAnEmptyOneKeepsTheWorldOnShow)
{
    // The join expected this world, but nothing has fetched it: the room state still asks for it.
    JoinHandoff::Write("123456", "", "w1");
    StartHost();
    EXPECT_TRUE(Logged("[WorldHost] initial world id 'w1'; awaiting room.state + host-direct transfer."));

    Deliver("w1");
    Deliver("w1");
    // The repeated state must not start a second transfer of the same world.
    EXPECT_EQ(Requested(), (std::vector<std::string>{"w1"}));
    EXPECT_TRUE(Logged("[WorldHost] room state world_id changed: '' \u2192 'w1'"));

    Host->OnWorldReady(ManifestFromJson(R"({"name":"One"})"), &MakeWorldRoot());
    Deliver("");
    Deliver("w2");
    EXPECT_EQ(Requested(), (std::vector<std::string>{"w1", "w2"}));
    // The id moves on as soon as the world is asked for, while the root still belongs to the one
    // before. Between request and arrival the two describe different worlds.
    EXPECT_EQ(Host->CurrentWorldId(), "w2");
    EXPECT_NE(Host->CurrentWorldRoot(), nullptr) << "the world on show stays until the next one arrives";
}

TEST_F(WorldHostTest, AStateThatArrivedBeforeTheHostStartedIsFollowedAtOnce)
{
    // No further state follows, so the host has to pick up the one the sync already holds when it
    // starts; waiting for a change would leave it without a world.
    Deliver("early");
    StartHost();
    EXPECT_EQ(Requested(), (std::vector<std::string>{"early"}));
}

TEST_F(WorldHostTest, ATransferErrorIsRetriedOnceAfterTwoSecondsThenTheFallbackShowsTheHostsCode)
{
    StartHost();
    Deliver("w1");
    Host->OnWorldReady(ManifestFromJson(R"({"name":"Old"})"), &MakeWorldRoot());
    // With the loaded world cleared there is nothing to keep on show, so the failure below has to
    // bring up the fallback room. It is hidden by hand first, so that finding it active proves the
    // failure did it.
    Host->ClearLoadedWorld();
    Fallback.SetActive(false);

    HostError("w1", "unknown world");
    // The retry is due 2 s after the error: at 1.5 s there is still one request, and at 1.5 + 0.6
    // = 2.1 s the second has gone out.
    Step(1.5);
    EXPECT_EQ(Requested().size(), 1U);
    Step(0.6);
    EXPECT_EQ(Requested(), (std::vector<std::string>{"w1", "w1"}));
    EXPECT_TRUE(Logged("[WorldHost] retrying world w1 once in 2s."));

    // The one retry is used up, so this error is final; the 3 s that follow are longer than the
    // retry delay and would reveal another attempt.
    HostError("w1", "unknown world");
    Step(3);
    EXPECT_EQ(Requested().size(), 2U);
    EXPECT_EQ(OverlayError(), "World failed to load (unknown world). The host can re-send it by swapping worlds.");
    EXPECT_TRUE(Fallback.ActiveSelf());
    // The message is read in the room, not in front of the curtain.
    EXPECT_TRUE(CurtainDown());
    EXPECT_TRUE(Logged("[WorldHost] terminal world-load failure surfaced: World failed to load (unknown world)."));
}

TEST_F(WorldHostTest, AnErrorForAnotherWorldOrALateArrivalIsIgnored)
{
    StartHost();
    Deliver("w2");
    HostError("w1", "gone");
    // The path does not exist, which does not matter: the id is compared with the current world
    // before any load, and the arrival is dropped without an error.
    Host->OnWorldReceivedFromHost("w1", "/nowhere/w1", "abc");
    Step(3);
    EXPECT_EQ(Requested(), (std::vector<std::string>{"w2"}));
    EXPECT_TRUE(Logged("[WorldHost] dropping late world arrival w1; current is w2"));
    EXPECT_EQ(OverlayError(), "");
    EXPECT_FALSE(CurtainDown());
}

TEST_F(WorldHostTest, AReadyWorldDismissesTheOverlayLiftsTheCurtainHidesTheFallbackAndRaisesReconciled)
{
    StartHost();
    ASSERT_TRUE(Curtain.Tickets().contains(LoadingCurtain::InitTicketKey));
    // A second ticket beside the initial one, so the curtain can only lift if the host releases
    // both.
    Curtain.AcquireTicket(WorldHost::CurtainTicketKey);

    Host->OnWorldReady(ManifestFromJson(R"({"name":"Loft","interactables":[]})"), &MakeWorldRoot());
    EXPECT_TRUE(OverlayDismissed());
    EXPECT_TRUE(CurtainDown());
    EXPECT_FALSE(Fallback.ActiveSelf());
    EXPECT_EQ(Reconciled, 1);
    EXPECT_TRUE(Logged("[WorldHost] world 'Loft' loaded; reconciling InRoom scene."));
    EXPECT_TRUE(Logged("[WorldHost] manifest.interactables.Count=0"));
}

TEST_F(WorldHostTest, AFailedLoadShowsTheFallbackWithItsMessageAndNoReconciliation)
{
    StartHost();
    Fallback.SetActive(false);
    // No manifest and no root is how a failed load is reported. The transfer itself succeeded, so
    // there is no retry, and the message blames the world file and not the host's error code.
    Host->OnWorldReady(std::nullopt, nullptr);
    EXPECT_TRUE(Fallback.ActiveSelf());
    EXPECT_EQ(OverlayError(), "World failed to load (bad world file). Staying in the fallback room.");
    EXPECT_TRUE(CurtainDown());
    EXPECT_EQ(Reconciled, 0);
}

TEST_F(WorldHostTest, AFailureWhileAWorldIsOnShowKeepsThatWorldWithoutTheFallbackInsideIt)
{
    StartHost();
    Deliver("w1");
    Host->OnWorldReady(ManifestFromJson(R"({"name":"One"})"), &MakeWorldRoot());
    Deliver("w2");
    HostError("w2", "busy");
    // Lets the single retry go out at 2 s, so that the next error is the final one.
    Step(2.1);
    HostError("w2", "busy");
    EXPECT_NE(Host->CurrentWorldRoot(), nullptr);
    EXPECT_FALSE(Fallback.ActiveSelf());
    EXPECT_EQ(OverlayError(), "World failed to load (busy). The host can re-send it by swapping worlds.");
}

TEST_F(WorldHostTest, ARoomWithoutAWorldSettlesInTheFallbackRoomAndLiftsTheCurtain)
{
    StartHost();
    ASSERT_FALSE(CurtainDown());
    // An empty world id in the first state is a settled answer and not a failure: the overlay and
    // the curtain go without an error, and nothing is reconciled because no world was loaded.
    Deliver("");
    EXPECT_TRUE(Fallback.ActiveSelf());
    EXPECT_TRUE(OverlayDismissed());
    EXPECT_TRUE(CurtainDown());
    EXPECT_TRUE(Requested().empty());
    EXPECT_EQ(Reconciled, 0);

    // Once a world is asked for, a state without one changes nothing.
    Deliver("w1");
    // The curtain lifted above, so a ticket is taken by hand; if the empty state settled the room
    // again, it would release this ticket.
    Curtain.AcquireTicket(WorldHost::CurtainTicketKey);
    Deliver("");
    EXPECT_FALSE(CurtainDown());
}

TEST_F(WorldHostTest, TheDefaultScreenGivesWayToTheWorldsOwnOrMovesToTheAnchor)
{
    StartHost();
    engine::Object& quad = *Host->ScreenQuad;

    // An anchor below the smallest size gets the default width of 4 m.
    Host->OnWorldReady(ManifestFromJson(R"({"screen_anchor":{"x":1,"y":2,"z":3,"scale":0.05}})"), &MakeWorldRoot());
    EXPECT_TRUE(quad.ActiveSelf());
    // The anchor's z changes sign on its way into the scene, so 3 in the manifest becomes -3.
    EXPECT_NEAR(glm::distance(quad.Transform.Position(), glm::vec3(1, 2, -3)), 0, 1e-4F);
    // The height follows from the width at 16:9: 4 * 9 / 16 = 2.25.
    EXPECT_NEAR(glm::distance(quad.Transform.LocalScale(), glm::vec3(4, 2.25F, 1)), 0, 1e-4F);

    // A world with a screen of its own, bound under its root, hides the default one.
    engine::Object& root = MakeWorldRoot();
    DesktopScreenSurface::Build(World(), {0, 0, 0}, {1, 0, 0, 0}, {1, 1}).Object().Transform.SetParent(&root.Transform);
    const std::string withScreen = R"({"interactables":[{"id":"tv","type":"screen"}]})";
    Host->OnWorldReady(ManifestFromJson(withScreen), &root);
    EXPECT_FALSE(quad.ActiveSelf());
    Screen.Object().SetActive(false); // as the binder puts the room's last screen away

    // The next world has no screen: the default one comes back.
    Host->OnWorldReady(ManifestFromJson("{}"), &MakeWorldRoot());
    // Checked through the hierarchy because the surface object was switched off above; making only
    // the quad active would not be enough to show it.
    EXPECT_TRUE(quad.ActiveInHierarchy());

    // One that names a screen the binder could not make keeps the default.
    Host->OnWorldReady(ManifestFromJson(withScreen), &MakeWorldRoot());
    // The decision rests on a screen actually found under the new root, not on the manifest's
    // word, or the room would be left with no screen at all.
    EXPECT_TRUE(quad.ActiveSelf());
    EXPECT_TRUE(Logged("[WorldHost] world names screen 'tv' but none was bound; keeping the default screen."));
}

TEST_F(WorldHostTest, TheHeadLandsOverTheSpawnFacingItsYawWhicheverWayItWasTurned)
{
    struct Case {
        const char* Name;
        const char* Json;
        glm::vec3 Head;
        float Yaw;
    };
    // A manifest z changes sign here too. The spawn element's yaw is used as it is, 90 staying 90,
    // while the legacy spawn is turned by half a circle, so 180 becomes 0.
    const Case cases[] = {
        {"spawn element",
         R"({"interactables":[{"type":"spawn","pos":{"x":1,"y":0,"z":2},"rot_y":90}]})",
         {1, 0, -2},
         90},
        {"legacy spawn", R"({"spawn":{"x":-2,"y":0.5,"z":-1,"rot_y":180}})", {-2, 0.5F, 1}, 0},
    };
    engine::SimulatedDevice& headset = PlaySimulatedHeadset();
    headset.Script().HeadTracked = true;
    // The head is off the centre of the tracking space and turned by -35 degrees, so placing the
    // rig itself on the spawn would miss. For a yaw of 90 the rig has to turn to 90 + 35 = 125.
    headset.Script().Head = {{0.4F, 1.6F, 0.3F}, engine::Rotation::Yaw(-35)};
    StartHost();
    // A few frames let the tracked pose reach the camera before the host measures from it.
    Step(0.1, 3);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The rig stands on what is below the spawn, and would fall from a spawn over nothing.
        engine::Object& floor = engine::PrimitiveColliders::Create(engine::PrimitiveType::Cube, "SpawnFloor");
        floor.Transform.SetPosition(c.Head - glm::vec3(0, 0.5F, 0));
        Host->OnWorldReady(ManifestFromJson(c.Json), &MakeWorldRoot());
        Step();
        const engine::Transform& head = engine::Camera::Main()->Transform();
        EXPECT_NEAR(head.Position().x, c.Head.x, 1e-3F);
        EXPECT_NEAR(head.Position().z, c.Head.z, 1e-3F);
        // The height is the spawn's plus the tracked 1.6 m: only the horizontal offset of the head
        // is taken out, so the wearer keeps their own height.
        EXPECT_NEAR(head.Position().y, c.Head.y + 1.6F, 1e-3F);
        const float yaw = engine::Rotation::YawOf(head.Forward());
        // The remainder wraps the difference to within half a turn, so 359.99 against 0 counts as
        // -0.01.
        EXPECT_NEAR(std::remainder(yaw - c.Yaw, 360.0F), 0, 0.05F);
        engine::Destroy(&floor);
    }
    EXPECT_EQ(Reconciled, 2);
}

TEST_F(WorldHostTest, AWorldInPlaceOrFailedLetsEveryLocomotionMoveAgain)
{
    // An inactive rig is easily missed by a search. Left in loading mode, it would be unable to
    // move once it was switched on.
    auto& spare = World().Create("SpareRig").AddComponent<Locomotion>();
    spare.Object().SetActive(false);
    for (Locomotion* locomotion : World().FindAll<Locomotion>(true))
        locomotion->LoadingMode = true;
    StartHost();
    Host->OnWorldReady(std::nullopt, nullptr);
    EXPECT_FALSE(spare.LoadingMode);
    // Two: the player rig's own locomotion and the inactive spare.
    EXPECT_TRUE(Logged("[WorldHost] LoadingMode cleared on 2 locomotion(s)."));

    for (Locomotion* locomotion : World().FindAll<Locomotion>(true))
        locomotion->LoadingMode = true;
    Host->OnWorldReady(ManifestFromJson(R"({"name":"One"})"), &MakeWorldRoot());
    for (Locomotion* locomotion : World().FindAll<Locomotion>(true))
        EXPECT_FALSE(locomotion->LoadingMode);
}

TEST_F(WorldHostTest, AThrowingReconciledHandlerIsLoggedAndTheWorldStaysReconciled)
{
    StartHost();
    // The exception must stay inside OnWorldReady, or a faulty listener could keep the curtain
    // from lifting over a world that has loaded.
    Host->WorldReconciled.Subscribe([]() { throw std::runtime_error("spawner broke"); });
    Host->OnWorldReady(ManifestFromJson(R"({"name":"X"})"), &MakeWorldRoot());
    EXPECT_TRUE(Logged("[WorldHost] WorldReconciled handler threw: spawner broke"));
    EXPECT_TRUE(CurtainDown());
}

TEST_F(WorldHostTest, ALoadOvertakenByANewerArrivalIsDiscardedAndOnlyTheNewerOneCounts)
{
    StartHost();
    Deliver("w1");
    const auto first = DataDir / "first.quamelworld";
    const auto second = DataDir / "second.quamelworld";
    // WriteAtomic returns an error, so false means that the file was written.
    ASSERT_FALSE(engine::Files::WriteAtomic(first, "not a zip"));
    ASSERT_FALSE(engine::Files::WriteAtomic(second, "not a zip either"));

    Host->OnWorldReceivedFromHost("w1", first.string(), "aaaa");
    // The id is the same, so the id check cannot tell the two arrivals apart; the host has to know
    // by itself that the first load has been overtaken.
    Host->OnWorldReceivedFromHost("w1", second.string(), "bbbb");
    EXPECT_TRUE(Curtain.Tickets().contains(WorldHost::CurtainTicketKey));
    ASSERT_TRUE(RunUntil([&] { return Logged("[WorldHost] terminal world-load failure surfaced"); }));
    // More frames after the first failure, so that a second one from the overtaken load would
    // still be counted.
    Step(0.1, 5);
    // The name is empty because the file was no archive and gave no manifest.
    EXPECT_EQ(CountLogged("[WorldHost] discarding world ''"), 1);
    EXPECT_EQ(CountLogged("[WorldHost] terminal world-load failure surfaced"), 1);
    EXPECT_EQ(OverlayError(), "World failed to load (bad world file). Staying in the fallback room.");
    EXPECT_TRUE(CurtainDown());
}

TEST(WorldHostPreview, ThePreviewIdCarriesTheFilesWriteTimeInTicksSoAChangedFileGetsANewKey)
{
    const auto file = std::filesystem::temp_directory_path() / "quamel-preview-test.quamelworld";
    // The stream is a temporary that closes at the end of this statement, before the write time is
    // set; a later flush would change the time again.
    std::ofstream(file) << "zip";
    using namespace std::chrono;
    const auto at = [&](seconds sinceEpoch) {
        // The file system keeps times on its own clock, so the system time is converted before it
        // is set.
        std::filesystem::last_write_time(file, file_clock::from_sys(sys_seconds(sinceEpoch)));
        return WorldHost::PreviewWorldId(file);
    };
    EXPECT_EQ(at(seconds(0)), "preview_quamel-preview-test_621355968000000000");
    // One second later is 10,000,000 ticks more, so a tick is 100 ns. The file's extension is not
    // part of the id.
    EXPECT_EQ(at(seconds(1)), "preview_quamel-preview-test_621355968010000000");
    std::filesystem::remove(file);
}

} // namespace
