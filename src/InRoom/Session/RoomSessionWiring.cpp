#include "InRoom/Session/RoomSession.h"

#include "Auth/TokenStore.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "InRoom/Environment/RoomSettingsApplier.h"
#include "InRoom/Events/EmoteSync.h"
#include "InRoom/Events/InteractEventsSync.h"
#include "InRoom/Session/DataChannelDispatcher.h"
#include "InRoom/Session/HostControlPublisher.h"
#include "InRoom/Session/RoomStateSync.h"
#include "InRoom/Session/SettingsPublisher.h"
#include "InRoom/Session/SignalClient.h"
#include "InRoom/Session/WorldFetchSync.h"
#include "Rtc/DataChannel.h"
#include "Rtc/LocalAudioTrack.h"
#include "Rtc/PeerConnection.h"
#include "Scene/Object.h"

namespace quamel {

namespace {

/// The publishers that only the host may use: each gets the send handle, the room state for its host check and
/// the credential holder that names the local user.
template <class Publisher>
void GiveRoom(Publisher* publisher, QuamelChannel& channel, const engine::Ref<RoomStateSync>& state,
              const std::shared_ptr<TokenStore>& tokens)
{
    if (!publisher)
        return;
    publisher->Channel = &channel;
    publisher->RoomState = state;
    publisher->TokenStore = tokens;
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
    router.WorldFetch = &self.AddComponent<WorldFetchSync>();
    router.Emotes = &self.AddComponent<EmoteSync>();
    router.InteractEvents = &self.AddComponent<InteractEventsSync>();
    router.Settings = &self.AddComponent<SettingsPublisher>();
    router.HostControl = &self.AddComponent<HostControlPublisher>();
    _dispatcher = &router;
    if (!self.GetComponent<RoomSettingsApplier>())
        self.AddComponent<RoomSettingsApplier>();
}

void RoomSession::FinaliseDataPipeline()
{
    DataChannelDispatcher* router = _dispatcher.Get();
    if (!router)
        return;
    router->Bind(_channel.get(), this);

    _tokens = std::make_shared<TokenStore>();
    GiveRoom(router->Settings.Get(), *_channel, router->RoomState, _tokens);
    GiveRoom(router->HostControl.Get(), *_channel, router->RoomState, _tokens);
    if (auto* applier = Object().GetComponent<RoomSettingsApplier>())
        applier->Sync = router->RoomState;
    if (EmoteSync* emotes = router->Emotes.Get(); emotes && !_participantIdentity.empty())
        emotes->LocalPeerId = _participantIdentity;

    // Poses are not replicated yet, so there is nothing to connect them to.
    constexpr bool transformsWired = false;
    engine::Log::Info("[RoomSession] data pipeline finalised: dispatcher bound, LocalPeerId={}, transforms_wired={}",
                      _participantIdentity.empty() ? "(unknown)" : _participantIdentity,
                      engine::TrueFalse(transformsWired));
}

} // namespace quamel
