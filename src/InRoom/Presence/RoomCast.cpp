/*
 * Connects the room's events to the avatars kept by peer id in `_remoteAvatars`. On creation it
 * subscribes to the session's remote tracks, and `SetRoomState` picks the component whose states
 * add and remove participants. Poses, hand states and body values are routed by id to components
 * on the avatar; only a pose creates an avatar that is not there yet.
 */
#include "InRoom/Presence/RoomCast.h"

#include "Avatar/Vrm10AvatarAdapter.h"
#include "Core/Log.h"
#include "InRoom/Session/RoomSession.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Render/Camera.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Rtc/RemoteAudioTrack.h"
#include "Rtc/RemoteVideoTrack.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <glm/gtx/norm.hpp>

namespace quamel {

namespace {

constexpr glm::vec4 FakePeerColour{0.45F, 0.27F, 0.92F, 1};
constexpr glm::vec3 FakePeerScale{0.6F, 0.9F, 0.6F};
constexpr float FakePeerDistance = 2.5F;
constexpr float FakePeerHeight = 0.9F;
// Compared with a squared length, so the limit is a length of 0.01: a view direction within about
// 0.6 degrees of straight up or down.
constexpr float MinForwardLength2 = 0.0001F;

} // namespace

void RoomCast::OnCreated()
{
    if (!RemoteAvatarsParent) {
        engine::Object& parent = Object().World().Create(RemoteAvatarsName);
        parent.Transform.SetParent(&Transform(), false);
        RemoteAvatarsParent = &parent;
    }
    RoomSession* session = Object().World().FindFirst<RoomSession>(/*includeInactive=*/true);
    if (!session) {
        engine::Log::Warning("[RoomCast] no RoomSession in the scene; remote tracks won't render.");
        return;
    }
    session->OnRemoteVideoTrack.Subscribe(
        this, [this](const std::shared_ptr<engine::RemoteVideoTrack>& track, const std::string& streamId) {
            OnRemoteVideoTrackImpl(track, streamId);
        });
    session->OnRemoteAudioTrack.Subscribe(
        this, [this](const std::shared_ptr<engine::RemoteAudioTrack>& track, const std::string& streamId) {
            OnRemoteAudioTrackImpl(track, streamId);
        });
}

void RoomCast::SetRoomState(RoomStateSync* sync)
{
    // Setting the same component again must neither subscribe twice nor replay its state.
    if (_roomState.Get() == sync)
        return;
    // Otherwise the former component's states would go on changing the avatars alongside the new
    // one's.
    if (RoomStateSync* old = _roomState.Get())
        old->OnStateChanged.UnsubscribeAll(this);
    _roomState = sync;
    if (!sync)
        return;
    sync->OnStateChanged.Subscribe(this, [this](const quamel::RoomState& state) { OnRoomStateChanged(state); });
    // A state that came before the subscription raises no event here, so it is applied by hand.
    if (const auto current = sync->Current())
        OnRoomStateChanged(*current);
}

engine::Object& RoomCast::AvatarsParent()
{
    // With no parent set by now, this object takes the role, so callers can rely on a reference.
    if (!RemoteAvatarsParent)
        RemoteAvatarsParent = &Object();
    return *RemoteAvatarsParent;
}

void RoomCast::ApplyRemoteTransforms(const std::string& peerId, const engine::Pose& head, const engine::Pose& left,
                                     const engine::Pose& right)
{
    if (peerId.empty() || IsLocalPeer(peerId))
        return;
    // A pose can come before any room state names the participant; they get the robot here and are
    // posed in the same call.
    if (!GetRemoteAvatar(peerId))
        OnPeerJoined(peerId);
    // Looked up again because `OnPeerJoined` makes nothing for ids that `ShouldSkipAvatarFor`
    // rejects.
    engine::Object* avatar = GetRemoteAvatar(peerId);
    if (!avatar)
        return;
    if (auto* applier = avatar->GetComponent<IAvatarPoseApplier>())
        applier->Apply(head, left, right);
    if (auto* adapter = avatar->GetComponent<Vrm10AvatarAdapter>())
        adapter->MarkNetworked();
}

// Creates no avatar: hand states that come before the participant's first pose or room state are
// dropped.
void RoomCast::ApplyRemoteHandStates(const std::string& peerId, AvatarHandState left, AvatarHandState right)
{
    if (peerId.empty() || IsLocalPeer(peerId))
        return;
    if (engine::Object* avatar = GetRemoteAvatar(peerId))
        if (auto* applier = avatar->GetComponent<IAvatarPoseApplier>())
            applier->ApplyHandStates(left, right);
}

void RoomCast::ApplyRemoteBody(const std::string& peerId, float rootY, float planarSpeed)
{
    if (peerId.empty() || IsLocalPeer(peerId))
        return;
    if (engine::Object* avatar = GetRemoteAvatar(peerId))
        if (auto* adapter = avatar->GetComponent<Vrm10AvatarAdapter>())
            adapter->SetNetworkBody(rootY, planarSpeed);
}

engine::Object* RoomCast::GetRemoteAvatar(const std::string& peerId) const
{
    // Null has two causes: an unknown id, or an entry whose reference no longer holds an object.
    const auto found = _remoteAvatars.find(peerId);
    return found == _remoteAvatars.end() ? nullptr : found->second.Get();
}

std::vector<std::string> RoomCast::RemotePeerIds() const
{
    // A copy, so a caller may remove participants while walking it, as `OnRoomStateChanged` does.
    // Entries without an object are left out, in line with `GetRemoteAvatar`.
    std::vector<std::string> ids;
    for (const auto& [id, avatar] : _remoteAvatars)
        if (avatar)
            ids.push_back(id);
    return ids;
}

std::string RoomCast::DebugSpawnFakePeer()
{
    const std::string id = FakePeerId;
    if (GetRemoteAvatar(id))
        return id;
    glm::vec3 origin(0);
    glm::vec3 forward(0, 0, 1);
    if (const engine::Camera* camera = engine::Camera::Main()) {
        origin = camera->Object().Transform.Position();
        const glm::vec3 ahead = camera->Object().Transform.Forward();
        const glm::vec3 flat(ahead.x, 0, ahead.z);
        // Normalising a vector of almost no length gives no usable direction, so a camera looking
        // straight up or down keeps the default +Z.
        if (glm::length2(flat) >= MinForwardLength2)
            forward = glm::normalize(flat);
    }
    engine::Object& capsule = engine::Primitives::Create(engine::PrimitiveType::Capsule, "FakePeer");
    capsule.Transform.SetParent(&AvatarsParent().Transform, true);
    capsule.GetComponent<engine::MeshRenderer>()->SetMaterial(engine::Primitives::UnlitMaterial(FakePeerColour));
    const glm::vec3 place = origin + forward * FakePeerDistance;
    // The height is fixed, whatever the camera's: from (1, 1.6, 0) looking along +Z the capsule
    // lands at (1, 0.9, 2.5).
    capsule.Transform.SetPosition({place.x, FakePeerHeight, place.z});
    capsule.Transform.SetLocalScale(FakePeerScale);
    capsule.SetLayerRecursively(AfterPostFXLayer);
    AddBadge(capsule, id);
    // Sharing the map with real participants, it receives poses and counts when seats are given
    // out. A room state removes it only if an earlier one listed its id.
    _remoteAvatars[id] = &capsule;
    return id;
}

} // namespace quamel
