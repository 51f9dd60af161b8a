/*
 * Decides which avatar each participant wears and swaps it in when it has loaded. A room state, or
 * a first pose through `OnPeerJoined`, leads to `LoadRemoteAvatar`, which makes sure a robot
 * stands there and then picks a file, a URL, the host's pool or the robot. Each load carries the
 * participant's number from `_latestLoad`, and `OnRemoteAvatarReady` wears the result only if that
 * number is still the newest. `_remoteAvatarUrls` remembers the reference last asked for, so an
 * unchanged room state loads nothing.
 */
#include "InRoom/Presence/RoomCast.h"

#include "Auth/IdentityProvider.h"
#include "Avatar/AvatarLibrary.h"
#include "Avatar/AvatarLoader.h"
#include "Avatar/RobotFallback.h"
#include "Core/FileUrls.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "InRoom/AvatarPool/AvatarPoolSync.h"
#include "InRoom/Session/RoomStateSync.h"
#include "InRoom/Voice/SpatialVoice.h"
#include "InRoom/Voice/SpeakingIndicator.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Vrm/VrmInstance.h"

#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <cmath>
#include <system_error>

namespace quamel {

namespace {

constexpr const char* FileScheme = "file://";

bool IsRegularFile(const std::filesystem::path& path)
{
    // With an error code a path that cannot be examined counts as no file instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

void RoomCast::OnRoomStateChanged(const quamel::RoomState& state)
{
    // A state without the list says nothing about who is here, so nobody is removed; an empty list
    // removes everyone that earlier states had listed.
    if (!state.peer_avatars)
        return;
    LogRoster(state);
    std::set<std::string> current;
    for (const PeerAvatar& entry : *state.peer_avatars) {
        if (ShouldSkipAvatarFor(entry.peer_id))
            continue;
        // Named before the load, because a badge made on the way asks `NameFor`.
        ApplyPeerName(entry.peer_id, entry.display_name);
        const auto stored = _remoteAvatarUrls.find(entry.peer_id);
        if (stored == _remoteAvatarUrls.end() || stored->second != entry.url)
            LoadRemoteAvatar(entry.peer_id, entry.url);
        current.insert(entry.peer_id);
    }
    _everSeenInState.insert(current.begin(), current.end());

    for (const std::string& id : RemotePeerIds()) {
        // Only participants whom a state has listed can be missed by a later one. If A and B were
        // listed and now only A is, B goes, while C, known from poses alone, stays.
        if (!_everSeenInState.contains(id) || current.contains(id))
            continue;
        engine::Log::Info("[RoomCast] peer '{}' gone from room.state \u2014 removing ghost avatar.", id);
        OnPeerLeft(id);
        // Forgotten here so that someone who returns through a pose is not removed before a state
        // lists them again.
        _everSeenInState.erase(id);
    }
}

// Logs the first roster only. The caller must have checked that `peer_avatars` is there, since it
// is read without a test.
void RoomCast::LogRoster(const quamel::RoomState& state)
{
    if (_loggedPeerRoster)
        return;
    _loggedPeerRoster = true;
    std::string roster;
    for (const PeerAvatar& entry : *state.peer_avatars)
        roster += fmt::format("{}(skip={}) ", entry.peer_id, engine::TrueFalse(ShouldSkipAvatarFor(entry.peer_id)));
    engine::Log::Info("[RoomCast] peer_avatars roster: {} | localUid='{}'", roster, IdentityProvider::UserID());
}

// `peerId` is still read after its map entries are erased, so it must not refer to a key inside
// those maps; `OnRoomStateChanged` passes an id from a copied list.
void RoomCast::OnPeerLeft(const std::string& peerId)
{
    if (peerId.empty())
        return;
    if (const auto avatar = _remoteAvatars.find(peerId); avatar != _remoteAvatars.end()) {
        engine::Destroy(avatar->second.Get());
        _remoteAvatars.erase(avatar);
        if (quamel::SpatialVoice* voice = SpatialVoice.Get())
            voice->UnregisterRemote(peerId);
    }
    _remoteAvatarUrls.erase(peerId);
    _latestLoad.erase(peerId);
    if (const auto loader = _remoteLoaders.find(peerId); loader != _remoteLoaders.end()) {
        // The whole holder object goes, not just the component, as `RemoteLoaderFor` makes one for
        // each participant.
        if (AvatarLoader* component = loader->second.Get())
            engine::Destroy(&component->Object());
        _remoteLoaders.erase(loader);
    }
    // Nobody who left may stay on a waiting list, and a list that becomes empty is removed with
    // its key.
    for (auto waiting = _pendingFetch.begin(); waiting != _pendingFetch.end();) {
        std::erase(waiting->second, peerId);
        waiting = waiting->second.empty() ? _pendingFetch.erase(waiting) : std::next(waiting);
    }
}

void RoomCast::OnPeerJoined(const std::string& peerId)
{
    if (peerId.empty())
        return;
    if (ShouldSkipAvatarFor(peerId)) {
        engine::Log::Info("[RoomCast] OnPeerJoined skipped peer '{}' (self or PC-host streamer).", peerId);
        return;
    }
    if (GetRemoteAvatar(peerId))
        return;

    // Counted as they stand now, so after someone leaves two newcomers may share a spot.
    const auto before = static_cast<float>(RemotePeerIds().size());
    engine::Object& robot = RobotFallback::Build(&AvatarsParent());
    robot.Name = "Remote-" + peerId;
    robot.SetLayerRecursively(AfterPostFXLayer);
    // The first participant gets -90 degrees, the spot (0, 0, -2); the second -25 degrees, about
    // (1.81, 0, -0.85). Looking along `-seat` turns each one to the centre.
    const float theta = glm::radians(SeatStepDegrees * before + FirstSeatDegrees);
    const glm::vec3 seat(SeatRadius * std::cos(theta), 0, SeatRadius * std::sin(theta));
    robot.Transform.SetPositionAndRotation(seat, engine::Rotation::LookRotation(-seat));
    AddBadge(robot, peerId);
    // Stored before the load below, because `LoadRemoteAvatar` calls back into this method while
    // the participant has no avatar.
    _remoteAvatars[peerId] = &robot;

    // When `LoadRemoteAvatar` made the call, the reference is already stored and the default must
    // not replace it. After a first pose nothing is stored, so the default is loaded.
    if (!_remoteAvatarUrls.contains(peerId))
        LoadRemoteAvatar(peerId, DefaultAvatar);
}

void RoomCast::LoadRemoteAvatar(const std::string& peerId, const std::string& reference)
{
    if (peerId.empty())
        return;
    // Stored before `OnPeerJoined` can run, which would otherwise ask for the default avatar.
    _remoteAvatarUrls[peerId] = reference;
    // Whatever was asked for before this is overtaken, even when this one has to wait for the host's pool.
    ++_latestLoad[peerId];
    if (!GetRemoteAvatar(peerId))
        OnPeerJoined(peerId);

    const std::string wanted = reference.empty() ? std::string(DefaultAvatar) : reference;
    // Tested ahead of `LooksLikeUrl`, which accepts this scheme too and would hand the reference
    // to the loader without `AllowedLocalFile`.
    if (engine::StartsWith(wanted, FileScheme)) {
        if (const auto path = AllowedLocalFile(wanted)) {
            LoadRemoteFromPath(peerId, *path);
            return;
        }
        engine::Log::Warning("[RoomCast] peer {} names a local file outside the bundled assets and the avatar "
                             "library; wearing the robot.",
                             peerId);
        WearRobot(peerId);
        return;
    }
    if (LooksLikeUrl(wanted)) {
        LoadRemoteFromUrl(peerId, wanted);
        return;
    }
    if (const auto path = LocalFileFor(wanted)) {
        LoadRemoteFromPath(peerId, *path);
        return;
    }
    FetchFromPool(peerId, wanted);
}

void RoomCast::FetchFromPool(const std::string& peerId, const std::string& reference)
{
    if (!_pool)
        _pool = Object().World().FindFirst<AvatarPoolSync>();
    AvatarPoolSync* pool = _pool.Get();
    if (!pool) {
        engine::Log::Warning("[RoomCast] peer {} wears '{}' but no AvatarPoolSync to fetch it; placeholder stays.",
                             peerId, reference);
        return;
    }
    if (!_poolSubscribed) {
        pool->OnAvatarReceived.Subscribe(
            this, [this](const std::string& fileName, const std::string& localPath, engine::ByteView bytes) {
                OnPoolAvatarReceived(fileName, localPath, bytes);
            });
        _poolSubscribed = true;
    }
    // A bare hash and the same hash with ".vrm" give one key, so their participants share a list.
    const std::string key = FetchKeyFor(reference);
    std::vector<std::string>& waiting = _pendingFetch[key];
    if (std::ranges::find(waiting, peerId) == waiting.end())
        waiting.push_back(peerId);
    // Comes after the participant is listed, so that even an answer raised during this call would
    // find them.
    pool->RequestAvatar(key);
    engine::Log::Info("[RoomCast] peer {} wears '{}' (fetchKey='{}') \u2014 not local; requested from host pool.",
                      peerId, reference, key);
}

void RoomCast::OnPoolAvatarReceived(const std::string& fileName, const std::string& localPath, engine::ByteView bytes)
{
    const auto pending = _pendingFetch.find(fileName);
    if (pending == _pendingFetch.end())
        return;
    // Taken out before any load starts, so the loop does not depend on the map, and one delivery
    // serves a list once.
    const std::vector<std::string> waiting = std::move(pending->second);
    _pendingFetch.erase(pending);
    // Without a file the wait is over as well: the list is already gone and its participants keep
    // what they wear.
    if (localPath.empty() || !IsRegularFile(localPath))
        return;
    for (const std::string& peerId : waiting) {
        const auto stored = _remoteAvatarUrls.find(peerId);
        // Someone may have changed avatar while the file was on its way; only those whose current
        // reference still leads to this key get it.
        if (stored == _remoteAvatarUrls.end() || FetchKeyFor(stored->second) != fileName)
            continue;
        // Worn from the bytes the host sent, which are what the pool's key names.
        engine::Log::Info("[RoomCast:avatar] APPLY pool  peer={} file={}", peerId, fileName);
        // Read now, not when the file was requested: the reference still matches, so the newest
        // number belongs to it.
        const std::uint64_t load = _latestLoad[peerId];
        // The loader gets its own copy of the bytes, since the event passes only a view.
        RemoteLoaderFor(peerId).LoadFromBytes(
            engine::Bytes(bytes.begin(), bytes.end()),
            [this, peerId, load](engine::Object& root) { OnRemoteAvatarReady(peerId, load, root); });
    }
}

std::optional<std::filesystem::path> RoomCast::LocalFileFor(const std::string& reference)
{
    std::optional<std::filesystem::path> path;
    // A reference with a hash is looked up in lower case, so the case the room uses does not
    // matter; other references are searched by file name.
    if (const auto hash = HashFromKey(reference))
        path = AvatarLibrary::PathFor(engine::ToLowerAscii(*hash));
    else if (const auto entry = AvatarLibrary::FindByFileName(reference))
        path = AvatarLibrary::PathFor(entry->hash);
    // The library can give a path without a file behind it, so the disk has the last word.
    if (path && IsRegularFile(*path))
        return path;
    // Every client carries the default avatar, so a library that has not been seeded yet need not wait for a pool.
    if (reference == DefaultAvatar) {
        const std::filesystem::path bundled = AvatarLibrary::BundledDefaultPath();
        if (IsRegularFile(bundled))
            return bundled;
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> RoomCast::AllowedLocalFile(std::string_view url)
{
    const auto path = engine::PathFromFileUrl(url);
    if (!path)
        return std::nullopt;
    const bool allowed = engine::IsInsideFolder(*path, engine::Application::StreamingAssetsPath())
                         || engine::IsInsideFolder(*path, AvatarLibrary::RootFolder() / "files");
    // Lying inside a permitted folder is not enough: a folder or a missing file is refused too.
    if (!allowed || !IsRegularFile(*path))
        return std::nullopt;
    std::error_code error;
    // Callers get the path with links and dot segments resolved, or none if resolving fails.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(*path, error);
    return error ? std::nullopt : std::optional(resolved);
}

void RoomCast::LoadRemoteFromUrl(const std::string& peerId, const std::string& url)
{
    engine::Log::Info("[RoomCast:avatar] APPLY url   peer={} url={}", peerId, url);
    // Captured at the start and compared on arrival, which is how `OnRemoteAvatarReady` tells an
    // overtaken load from the current one.
    const std::uint64_t load = _latestLoad[peerId];
    RemoteLoaderFor(peerId).LoadFromUrl(
        url, [this, peerId, load](engine::Object& root) { OnRemoteAvatarReady(peerId, load, root); });
}

void RoomCast::LoadRemoteFromPath(const std::string& peerId, const std::filesystem::path& path)
{
    engine::Log::Info("[RoomCast:avatar] APPLY path  peer={} file={}", peerId, path.filename().string());
    const std::uint64_t load = _latestLoad[peerId];
    RemoteLoaderFor(peerId).LoadFromPath(
        path.string(), [this, peerId, load](engine::Object& root) { OnRemoteAvatarReady(peerId, load, root); });
}

// Goes through the loader like any other avatar, because the participant may be wearing a loaded
// one that has to be replaced.
void RoomCast::WearRobot(const std::string& peerId)
{
    const std::uint64_t load = _latestLoad[peerId];
    RemoteLoaderFor(peerId).LoadFromUrl(AvatarLoader::RobotUrl, [this, peerId, load](engine::Object& root) {
        OnRemoteAvatarReady(peerId, load, root);
    });
}

void RoomCast::AddBadge(engine::Object& avatar, const std::string& peerId)
{
    quamel::SpatialVoice* voice = SpatialVoice.Get();
    if (!voice || avatar.GetComponent<SpeakingIndicator>())
        return;
    // The name is the one known at this moment, which may still be the short form.
    avatar.AddComponent<SpeakingIndicator>().Init(voice, peerId, NameFor(peerId));
}

AvatarLoader& RoomCast::RemoteLoaderFor(const std::string& peerId)
{
    // One loader serves all of a participant's loads. The lookup leaves an empty entry for a new
    // id, which is filled below.
    if (AvatarLoader* kept = _remoteLoaders[peerId].Get())
        return *kept;
    engine::Object& holder = Object().World().Create("AvatarLoader-" + peerId);
    holder.Transform.SetParent(&Transform(), false);
    auto& loader = holder.AddComponent<AvatarLoader>();
    loader.Parent = &AvatarsParent();
    _remoteLoaders[peerId] = &loader;
    return loader;
}

// Takes charge of `root`: it either becomes the participant's avatar or is destroyed, so no
// arriving object is left standing in the scene.
void RoomCast::OnRemoteAvatarReady(const std::string& peerId, std::uint64_t load, engine::Object& root)
{
    const auto entry = _remoteAvatars.find(peerId);
    // The participant left while the avatar was loading.
    if (entry == _remoteAvatars.end()) {
        engine::Destroy(&root);
        return;
    }
    // If load 1 is a slow download and load 2 a local file, 2 arrives first and is worn; when 1
    // arrives, 1 is not 2 and it is destroyed.
    if (const auto latest = _latestLoad.find(peerId); latest == _latestLoad.end() || latest->second != load) {
        engine::Log::Info("[RoomCast] peer {}: dropped an avatar that a later one overtook", peerId);
        engine::Destroy(&root);
        return;
    }
    const bool isVrm = root.GetComponentInChildren<engine::vrm::VrmInstance>(/*includeInactive=*/true) != nullptr;
    root.Name = (isVrm ? "Remote-VRM-" : "Remote-") + peerId;
    // Moved before the old avatar is destroyed, so the voice is not left on an object that is
    // going away.
    if (quamel::SpatialVoice* voice = SpatialVoice.Get())
        voice->Reparent(peerId, &root.Transform);
    if (engine::Object* old = entry->second.Get(); old && old != &root) {
        // The new avatar takes over the place and facing of the old one, be it the seat or
        // wherever poses have moved it.
        root.Transform.SetPositionAndRotation(old->Transform.Position(), old->Transform.Rotation());
        engine::Destroy(old);
    }
    // Must precede the lip sync step, which is given only the id and not the new object.
    entry->second = &root;
    AddBadge(root, peerId);
    if (isVrm)
        AttachLipSyncIfPossible(peerId);
    engine::Log::Info("[RoomCast:avatar] peer={} now wears {} for '{}'", peerId, isVrm ? "a VRM avatar" : "the robot",
                      _remoteAvatarUrls[peerId]);
}

} // namespace quamel
