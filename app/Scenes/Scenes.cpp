#include "Scenes/Scenes.h"

#include "Bootstrap/AppEntry.h"
#include "Home/ProceduralRoom.h"
#include "Home/Rig/PlayerRig.h"
#include "InRoom/Popups/PopupController.h"
#include "InRoom/Session/SessionBuilder.h"
#include "SelfAudit/MainThreadHeartbeat.h"

namespace quamel::app {

namespace {

void BuildBoot(engine::World& world)
{
    world.Create("AppEntry").AddComponent<AppEntry>();
}

/// What both scenes stand on until their worlds arrive: the fallback room, the rig and the stall warning.
void BuildCommon(engine::World& world, const char* heartbeatTag)
{
    BuildProceduralRoom(world);
    PlayerRig::Build(world);
    world.Create("Popups").AddComponent<PopupController>();
    world.Create("Heartbeat").AddComponent<MainThreadHeartbeat>().Tag = heartbeatTag;
}

void BuildHome(engine::World& world)
{
    BuildCommon(world, "Home");
}

void BuildInRoom(engine::World& world)
{
    BuildCommon(world, "InRoom");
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
