#include "Scenes/Scenes.h"

#include "Bootstrap/AppEntry.h"
#include "Bootstrap/UpdateBannerPanel.h"
#include "Home/Loading/CurtainBuilder.h"
#include "Home/Menu/HomeMenuFrame.h"
#include "Home/ProceduralRoom.h"
#include "Home/Rig/PlayerRig.h"
#include "InRoom/Popups/PopupController.h"
#include "InRoom/Session/SessionBuilder.h"
#include "Input/PointerInput.h"
#include "SelfAudit/MainThreadHeartbeat.h"

namespace quamel::app {

namespace {

void BuildBoot(engine::World& world)
{
    world.Create("AppEntry").AddComponent<AppEntry>();
}

/// What both scenes stand on until their worlds arrive: the fallback room, the rig, the panels' event system and
/// the stall warning.
engine::Object& BuildCommon(engine::World& world, const char* heartbeatTag)
{
    BuildProceduralRoom(world);
    engine::Object& rig = PlayerRig::Build(world);
    world.Create("Popups").AddComponent<PopupController>();
    BuildEventSystem(world);
    world.Create("Heartbeat").AddComponent<MainThreadHeartbeat>().Tag = heartbeatTag;
    return rig;
}

void BuildHome(engine::World& world)
{
    UpdateBannerPanel::Build(world, BuildCommon(world, "Home"));
    BuildHomeMenu(world);
}

// The room opens behind the curtain, which holds until the room's world is in place.
void BuildInRoom(engine::World& world)
{
    BuildLoadingCurtain(world, BuildCommon(world, "InRoom"));
    BuildRoomSession(world);
}

} // namespace

void RegisterScenes(engine::World& world)
{
    world.RegisterScene("Boot", BuildBoot);
    world.RegisterScene("Home", BuildHome);
    world.RegisterScene("InRoom", BuildInRoom);
}

} // namespace quamel::app
