#include "InRoom/Session/SessionBuilder.h"

#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/Presence/RoomCast.h"
#include "InRoom/Session/ConnectingOverlay.h"
#include "InRoom/Session/RoomSession.h"
#include "InRoom/Voice/MicCapture.h"
#include "InRoom/Voice/PushToTalk.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <glm/gtc/quaternion.hpp>

namespace quamel {

namespace {

// Against the far wall of the fallback room, straight ahead of the spawn, its lower edge above the table.
constexpr glm::vec3 ScreenCentre{0, 1.7F, 3.9F};
constexpr glm::vec2 ScreenSize{3.2F, 1.8F};

} // namespace

void BuildRoomSession(engine::World& world)
{
    auto& session = world.Create("RoomSession").AddComponent<RoomSession>();
    auto& cast = world.Create("RoomCast").AddComponent<RoomCast>();
    cast.ScreenSurface = &DesktopScreenSurface::Build(world, ScreenCentre, glm::quat(1, 0, 0, 0), ScreenSize);
    session.Cast = &cast;
    session.Overlay = &ConnectingOverlay::Build(world);

    // The room's voices, the mute that the published microphone follows, and push-to-talk.
    engine::Object& voices = world.Create("Voice");
    auto& voice = voices.AddComponent<SpatialVoice>();
    cast.SpatialVoice = &voice;
    auto& mic = voices.AddComponent<MicCapture>();
    mic.Voice = &voice;
    mic.Room = &session;
    voices.AddComponent<PushToTalk>().Voice = &voice;
}

} // namespace quamel
