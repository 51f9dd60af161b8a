#include "../Session/RoomSessionFixture.h"
#include "Avatar/AvatarLibrary.h"
#include "Home/LocalAvatarMirror.h"
#include "InRoom/Presence/PeerAvatarSync.h"
#include "InRoom/Session/RoomSession.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "support/GlbBytes.h"
#include "support/TestWebSocketServer.h"

using namespace quamel;

namespace {

class AnnounceWearingTest : public session_testing::RoomSessionFixture {};

TEST_F(AnnounceWearingTest, InARoomTheWornLibraryAvatarIsAnnouncedUnderTheTicketsPeerIdOnce)
{
    const engine::Bytes plain = testing_support::MakeGlb(R"({"asset":{"version":"2.0"}})");
    const std::string hash = AvatarLibrary::Add(plain, "Mine.vrm", "test", "", "", std::nullopt, "").hash;
    AvatarLibrary::SetActiveHash(hash);

    testing_support::TestWebSocketServer signaling;
    ServeTicket(Ticket(signaling.Url("/signal")));
    HandOver("123456");
    World().RegisterScene(LocalAvatarMirror::RoomSceneName, [](engine::World& world) {
        world.Create("RoomSession").AddComponent<RoomSession>();
        world.Create(LocalAvatarMirror::HolderName).AddComponent<LocalAvatarMirror>();
    });
    World().LoadScene(LocalAvatarMirror::RoomSceneName);
    ASSERT_TRUE(WaitFor([&] { return Logged("offer.sent"); }));
    // The ticket came after the first look; the next one, half a second on, finds the peer id.
    ASSERT_TRUE(RunUntil([&] { return Logged("[LocalAvatarMirror] announced wearing"); }, 10));

    EXPECT_TRUE(Logged(fmt::format("[LocalAvatarMirror] announced wearing poolKey={0}.vrm (hash={0}, 'Mine.vrm') "
                                   "as peer_id=anon-me:quest",
                                   hash)));
    // Nobody answers the offer, so the channel never opens and the announcement waits for it.
    PeerAvatarSync* announcer = World().FindFirst<PeerAvatarSync>(true);
    ASSERT_TRUE(announcer && announcer->Pending());
    EXPECT_EQ(announcer->Pending()->url, hash + ".vrm");
    Step(0.5, 4);
    EXPECT_EQ(CountLogged("[LocalAvatarMirror] announced wearing"), 1);

    // Outside a joined room there is nobody to tell.
    EXPECT_FALSE(LocalAvatarMirror::Instance()->AnnounceWearing(std::string(64, 'b')));
}

} // namespace
