#include "Scenes/Scenes.h"

#include "Bootstrap/AppEntry.h"
#include "Bootstrap/UpdateBannerPanel.h"
#include "Home/HomeBackdropWorld.h"
#include "Home/Loading/CurtainBuilder.h"
#include "Home/LocalAvatarMirror.h"
#include "Home/Menu/HomeMenuFrame.h"
#include "Home/ProceduralRoom.h"
#include "Home/Rig/Locomotion.h"
#include "Home/Rig/PlayerRig.h"
#include "InRoom/Environment/WorldHost.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/HostLink/HostInputClient.h"
#include "InRoom/HostLink/HostSystemKeyboard.h"
#include "InRoom/Popups/PopupController.h"
#include "InRoom/Presence/RoomCast.h"
#include "InRoom/Seats/SeatingBuilder.h"
#include "InRoom/Session/SessionBuilder.h"
#include "Input/PointerInput.h"
#include "Render/Layers.h"
#include "Render/Renderer.h"
#include "SelfAudit/MainThreadHeartbeat.h"

namespace quamel::app {

namespace {

void BuildBoot(engine::World& world)
{
    world.Create("AppEntry").AddComponent<AppEntry>();
}

struct Common {
    engine::Object& Room;
    engine::Object& Rig;
};

/// What both scenes stand on until their worlds arrive: the fallback room, the rig with the user's own avatar on its
/// floor, the panels' event system and the stall warning.
Common BuildCommon(engine::World& world, const char* heartbeatTag)
{
    engine::Object& room = BuildProceduralRoom(world);
    engine::Object& rig = PlayerRig::Build(world);
    world.Create(LocalAvatarMirror::HolderName, &rig.Transform).AddComponent<LocalAvatarMirror>();
    world.Create("Popups").AddComponent<PopupController>();
    BuildEventSystem(world);
    world.Create("Heartbeat").AddComponent<MainThreadHeartbeat>().Tag = heartbeatTag;
    return {room, rig};
}

void BuildHome(engine::World& world)
{
    const Common common = BuildCommon(world, "Home");
    // The fallback room's walls hold the user in until the world arrives; the world lifts the clamp.
    common.Rig.GetComponent<Locomotion>()->ClampToRoomHalfXZ = ProceduralRoomHalfSize;
    UpdateBannerPanel::Build(world, common.Rig);
    BuildHomeMenu(world);
    world.Create("HomeBackdropWorld").AddComponent<HomeBackdropWorld>().ProceduralRoom = &common.Room;
}

// The room opens behind the curtain, which holds until the room's world is in place. Until a world brings a screen
// of its own, the desktop shows on the session's screen.
void BuildInRoom(engine::World& world)
{
    const Common common = BuildCommon(world, "InRoom");
    // Nobody walks off into the dark while the room's world is on its way; the world host lets go.
    common.Rig.GetComponent<Locomotion>()->LoadingMode = true;
    BuildLoadingCurtain(world, common.Rig);
    BuildRoomSession(world);
    // The laser mouse aims at the screens' own layer; a screen without a collider is found by its box.
    engine::Object& hostInput = world.Create("HostInput");
    hostInput.AddComponent<HostInputClient>().ScreenLayer = engine::Layers::Bit(engine::Layers::AfterPostFX);
    hostInput.AddComponent<HostSystemKeyboard>();
    BuildSeating(world, common.Rig);
    auto& host = world.Create("WorldHost").AddComponent<WorldHost>();
    host.ProceduralRoom = &common.Room;
    if (const RoomCast* cast = world.FindFirst<RoomCast>(true))
        if (const DesktopScreenSurface* screen = cast->ScreenSurface.Get(); screen && screen->TargetRenderer)
            host.ScreenQuad = &screen->TargetRenderer->Object();
}

} // namespace

void RegisterScenes(engine::World& world)
{
    world.RegisterScene("Boot", BuildBoot);
    world.RegisterScene("Home", BuildHome);
    world.RegisterScene("InRoom", BuildInRoom);
}

} // namespace quamel::app
