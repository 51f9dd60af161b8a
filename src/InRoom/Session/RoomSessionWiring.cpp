/*
 * Creates the components that handle the room's data packets and connects them to one another. On
 * creation the session adds them to its own object and stores the packet handlers in the
 * dispatcher, where the later wiring finds them. FinaliseDataPipeline then hands out the shared
 * parts: the room state, the send handle, the cast, the local identity and a token store. A part
 * that is absent is skipped and the rest is still wired. Because the wiring is repeated, it
 * assigns fields and replaces subscriptions and does not add to them.
 */
#include "InRoom/Session/RoomSession.h"

#include "Auth/TokenStore.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "InRoom/AvatarPool/AvatarPoolSync.h"
#include "InRoom/Environment/RoomSettingsApplier.h"
#include "InRoom/Events/EmoteSync.h"
#include "InRoom/Events/InteractEventsSync.h"
#include "InRoom/HostLink/HostDefaultAvatarAutoPick.h"
#include "InRoom/HostLink/HostInputClient.h"
#include "InRoom/Presence/PeerAvatarSync.h"
#include "InRoom/Presence/RoomCast.h"
#include "InRoom/Presence/TransformsSync.h"
#include "InRoom/Seats/SeatInteractor.h"
#include "InRoom/Seats/SitController.h"
#include "InRoom/Session/DataChannelDispatcher.h"
#include "InRoom/Session/HostControlPublisher.h"
#include "InRoom/Session/RoomStateSync.h"
#include "InRoom/Session/SettingsPublisher.h"
#include "InRoom/Session/SignalClient.h"
#include "InRoom/Session/WorldFetchSync.h"
#include "Render/Camera.h"
#include "Rtc/DataChannel.h"
#include "Rtc/LocalAudioTrack.h"
#include "Rtc/PeerConnection.h"
#include "Scene/Object.h"
#include "Scene/World.h"

namespace quamel {

namespace {

/// The publishers that only the host may use: each gets the send handle, the room state for its host check and
/// the credential holder that names the local user.
template <class Publisher>
void GiveRoom(Publisher* publisher, QuamelChannel& channel, const engine::Ref<RoomStateSync>& state,
              const std::shared_ptr<TokenStore>& tokens)
{
    // Null when the component does not exist, as when the world holds no HostInputClient; the
    // other publishers are still wired.
    if (!publisher)
        return;
    publisher->Channel = &channel;
    publisher->RoomState = state;
    publisher->TokenStore = tokens;
}

/// The laser mouse: the host check, the send handle and the eye that decides which way round the screen is seen.
void GiveHostInput(HostInputClient* input, QuamelChannel& channel, const engine::Ref<RoomStateSync>& state,
                   const std::shared_ptr<TokenStore>& tokens)
{
    if (!input)
        return;
    // The template asks only for members named Channel, RoomState and TokenStore, so the input
    // client can share it with the publishers.
    GiveRoom(input, channel, state, tokens);
    // Looked up at the time of wiring. Without a main camera, CameraTransform keeps the value it
    // had.
    if (engine::Camera* camera = engine::Camera::Main())
        input->CameraTransform = &camera->Object();
}

} // namespace

RoomSession::RoomSession()
    : _channel(std::make_unique<QuamelChannel>(this))
{
}

RoomSession::~RoomSession() = default;

void RoomSession::OnCreated()
{
    AddPacketComponents();
}

void RoomSession::AddPacketComponents()
{
    engine::Object& self = Object();
    auto& router = self.AddComponent<DataChannelDispatcher>();
    router.RoomState = &self.AddComponent<RoomStateSync>();
    router.Transforms = &self.AddComponent<TransformsSync>();
    router.WorldFetch = &self.AddComponent<WorldFetchSync>();
    router.Emotes = &self.AddComponent<EmoteSync>();
    router.InteractEvents = &self.AddComponent<InteractEventsSync>();
    router.AvatarPool = &self.AddComponent<AvatarPoolSync>();
    router.PeerAvatars = &self.AddComponent<PeerAvatarSync>();
    router.Settings = &self.AddComponent<SettingsPublisher>();
    router.HostControl = &self.AddComponent<HostControlPublisher>();
    // The dispatcher gets no pointer to this one, so the session keeps it in order to hand it the
    // room state and the avatar pool later.
    _autoPick = &self.AddComponent<HostDefaultAvatarAutoPick>();
    // FinaliseDataPipeline does nothing while this is unset, so the components must be added
    // before it runs.
    _dispatcher = &router;
    // An applier that is already on the object is kept, and FinaliseDataPipeline wires the one
    // that GetComponent returns.
    if (!self.GetComponent<RoomSettingsApplier>())
        self.AddComponent<RoomSettingsApplier>();
}

void RoomSession::FinaliseDataPipeline()
{
    DataChannelDispatcher* router = _dispatcher.Get();
    if (!router)
        return;
    if (HostDefaultAvatarAutoPick* autoPick = _autoPick.Get()) {
        autoPick->SetRoomState(router->RoomState.Get());
        autoPick->SetPool(router->AvatarPool.Get());
    }
    if (RoomCast* cast = Cast.Get())
        cast->SetRoomState(router->RoomState.Get());
    router->Cast = Cast;
    // The input client is not one of the session's own components, so it is searched for in the
    // world, anew on each run. This must come before GiveHostInput below, which reads the result.
    router->HostInput = Object().World().FindFirst<HostInputClient>();
    router->Bind(_channel.get(), this);

    // Made before the calls below, which hand this one pointer to the host input, the two
    // publishers and the seat components. A second run makes a new store and assigns it to them
    // again, so they go on sharing one.
    _tokens = std::make_shared<TokenStore>();
    GiveHostInput(router->HostInput.Get(), *_channel, router->RoomState, _tokens);
    GiveRoom(router->Settings.Get(), *_channel, router->RoomState, _tokens);
    GiveRoom(router->HostControl.Get(), *_channel, router->RoomState, _tokens);
    WireSeats(*router);
    if (auto* applier = Object().GetComponent<RoomSettingsApplier>()) {
        applier->Sync = router->RoomState;
        // The voice is copied from the cast at this moment, so the cast must have its own voice
        // before this runs.
        if (const RoomCast* cast = Cast.Get())
            applier->Voice = cast->SpatialVoice;
    }
    if (EmoteSync* emotes = router->Emotes.Get()) {
        // An unknown identity leaves the earlier id in place and does not blank it.
        if (!_participantIdentity.empty())
            emotes->LocalPeerId = _participantIdentity;
        // Captures the handle to the cast and resolves it at each call, so the lookup answers null
        // when there is no cast.
        emotes->FindRemoteAvatar = [cast = Cast](std::string_view peerId) -> engine::Object* {
            const RoomCast* participants = cast.Get();
            return participants ? participants->GetRemoteAvatar(std::string(peerId)) : nullptr;
        };
    }

    const bool transformsWired = WirePoses(*router);
    engine::Log::Info("[RoomSession] data pipeline finalised: dispatcher bound, LocalPeerId={}, transforms_wired={}",
                      _participantIdentity.empty() ? "(unknown)" : _participantIdentity,
                      engine::TrueFalse(transformsWired));
}

void RoomSession::WireSeats(DataChannelDispatcher& router)
{
    // AddPacketComponents adds neither of the two seat components, so each may be missing and is
    // wired by itself.
    if (auto* seating = Object().GetComponent<SitController>()) {
        seating->RoomState = router.RoomState;
        seating->InteractEvents = router.InteractEvents;
        seating->TokenStore = _tokens;
    }
    if (auto* aiming = Object().GetComponent<SeatInteractor>()) {
        aiming->Room = this;
        aiming->RoomState = router.RoomState;
        aiming->InteractEvents = router.InteractEvents;
        aiming->TokenStore = _tokens;
    }
}

bool RoomSession::WirePoses(DataChannelDispatcher& router)
{
    TransformsSync* transforms = router.Transforms.Get();
    if (!transforms)
        return false;
    // Done before the cast is looked at, so the local id reaches the transforms even when this
    // returns false for want of a cast.
    if (!_participantIdentity.empty())
        transforms->LocalPeerId = _participantIdentity;
    RoomCast* cast = Cast.Get();
    if (!cast)
        return false;
    // The routine runs twice; one subscription each, however often.
    transforms->OnRemoteTransform.UnsubscribeAll(cast);
    transforms->OnRemoteHandStates.UnsubscribeAll(cast);
    transforms->OnRemoteBody.UnsubscribeAll(cast);
    // The cast passed first is the key by which UnsubscribeAll above finds the subscription. A
    // different key here would leave the old one in place on the second run, and each remote pose
    // would be applied twice.
    transforms->OnRemoteTransform.Subscribe(
        cast, [cast](const std::string& peerId, const engine::Pose& head, const engine::Pose& left,
                     const engine::Pose& right) { cast->ApplyRemoteTransforms(peerId, head, left, right); });
    transforms->OnRemoteHandStates.Subscribe(
        cast, [cast](const std::string& peerId, AvatarHandState left, AvatarHandState right) {
            cast->ApplyRemoteHandStates(peerId, left, right);
        });
    transforms->OnRemoteBody.Subscribe(cast, [cast](const std::string& peerId, float rootY, float planarSpeed) {
        cast->ApplyRemoteBody(peerId, rootY, planarSpeed);
    });
    return true;
}

} // namespace quamel
