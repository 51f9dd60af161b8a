#include "Scenes/Scenes.h"

#include "Bootstrap/AppEntry.h"
#include "Home/ProceduralRoom.h"
#include "Home/Rig/PlayerRig.h"
#include "SelfAudit/MainThreadHeartbeat.h"

namespace quamel::app {

namespace {

void BuildBoot(engine::World& world)
{
    world.Create("AppEntry").AddComponent<AppEntry>();
}

void BuildHome(engine::World& world)
{
    world.Create("Home");
}

void BuildInRoom(engine::World& world)
{
    world.Create("InRoom");
}

} // namespace

void RegisterScenes(engine::World& world)
{
    world.RegisterScene("Boot", BuildBoot);
    world.RegisterScene("Home", BuildHome);
    world.RegisterScene("InRoom", BuildInRoom);
}

} // namespace quamel::app
