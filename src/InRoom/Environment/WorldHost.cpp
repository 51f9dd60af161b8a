/*
 * Carries a world from a name in the room state to a scene the user can stand in. A new id leads
 * to a request, the arrival to a load, and the load's end either to the reconciling steps or to
 * the fallback room. Every stage is asynchronous, so two values decide whether a result still
 * counts: the current world id for answers from the host, and the generation number for loads.
 * Each way out that settles the user, with a world or without, must unlock locomotion and release
 * the curtain tickets, or the user stays stuck behind the curtain.
 */
#include "InRoom/Environment/WorldHost.h"

#include "Core/Context.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Home/Desktop/DesktopPlayerController.h"
#include "Home/HomeBackdropWorld.h"
#include "Home/Loading/LoadingCurtain.h"
#include "Home/Rig/Locomotion.h"
#include "Home/Rig/SpawnFaceTarget.h"
#include "InRoom/HostLink/DesktopScreenSurface.h"
#include "InRoom/Presence/RoomCast.h"
#include "InRoom/Session/ConnectingOverlay.h"
#include "InRoom/Session/WorldFetchSync.h"
#include "Networking/JoinHandoff.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "UI/UIAudio.h"

#include <chrono>
#include <exception>
#include <system_error>

namespace quamel {

namespace {

/// The file clock's time as 100 ns ticks since 0001-01-01 UTC.
constexpr std::int64_t TicksAtUnixEpoch = 621355968000000000;
using Ticks = std::chrono::duration<std::int64_t, std::ratio<1, 10000000>>;
/// A screen that the manifest sizes below this is taken to be unsized.
constexpr float SmallestScreenWidth = 0.1F;
constexpr float DefaultScreenWidth = 4;
// Height over width: the default width of 4 gives a height of 2.25.
constexpr float ScreenAspect = 9.0F / 16.0F;

using Manifest = WorldLoader::WorldManifest;
using Interactable = WorldLoader::WorldManifest::Interactable;

std::string Fixed(float value, int digits)
{
    return engine::FixedPoint(value, digits);
}

void LogInteractables(const Manifest& manifest)
{
    // The log tells a manifest without a list (-1) from one whose list is empty (0).
    const int count = manifest.interactables ? static_cast<int>(manifest.interactables->size()) : -1;
    engine::Log::Info("[WorldHost] manifest.interactables.Count={}", count);
    if (!manifest.interactables)
        return;
    for (const Interactable& element : *manifest.interactables) {
        const auto& p = element.pos;
        engine::Log::Info("[WorldHost] interactable type={} id={} pos=({},{},{}) rot_y={}", element.type, element.id,
                          p ? Fixed(p->x, 2) : "", p ? Fixed(p->y, 2) : "", p ? Fixed(p->z, 2) : "",
                          Fixed(element.rot_y, 0));
    }
}

// A camera at the scene's root has no parent to move, so it serves as its own rig.
engine::Transform& ParentOrSelf(engine::Transform& transform)
{
    return transform.Parent() ? *transform.Parent() : transform;
}

} // namespace

// The write time in the id makes an edited file a different world: saving it one second later
// raises the number by 10,000,000. The file must exist, since `last_write_time` throws here when
// it can't be read.
std::string WorldHost::PreviewWorldId(const std::filesystem::path& file)
{
    const auto written = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(file));
    const std::int64_t ticks = std::chrono::duration_cast<Ticks>(written.time_since_epoch()).count() + TicksAtUnixEpoch;
    return "preview_" + file.stem().string() + "_" + std::to_string(ticks);
}

void WorldHost::OnStart()
{
    ReadInitialWorld();
    StartRoutine(SubscribeToRoomState());
}

void WorldHost::ReadInitialWorld()
{
    const std::string previewFile = engine::Env::Value(PreviewFileVariable);
    std::error_code missing;
    // The overload with an error code reports a bad path as false instead of throwing, so a
    // mistyped variable falls through to the normal start.
    if (!previewFile.empty() && std::filesystem::is_regular_file(previewFile, missing)) {
        engine::Log::Info("[WorldHost] QUAMEL_PREVIEW_WORLD_FILE override: {}", previewFile);
        // The id is set before the load and doubles as its cache key. A non-empty id also keeps a
        // room state without a world from settling in the fallback room while the preview loads.
        _currentWorldId = PreviewWorldId(previewFile);
        LoadWorldFromLocalPath(previewFile, _currentWorldId);
        return;
    }
    if (const std::string previewId = engine::Env::Value(PreviewIdVariable); !previewId.empty()) {
        engine::Log::Warning("[WorldHost] QUAMEL_PREVIEW_WORLD_ID is no longer supported (Phase 8E removed VPS world "
                             "fetch). Use QUAMEL_PREVIEW_WORLD_FILE instead. Got: {}",
                             previewId);
        _currentWorldId = previewId;
        return;
    }
    // The hand-off's world is only what the join expected: nothing has fetched it yet, so the room state that
    // names it still asks the host for it.
    const std::string handedOver = JoinHandoff::WorldId();
    if (handedOver.empty())
        engine::Log::Info("[WorldHost] no initial world id; procedural fallback until room.state drives a world.");
    else
        engine::Log::Info("[WorldHost] initial world id '{}'; awaiting room.state + host-direct transfer.", handedOver);
}

// The room state may come into the scene after this component, so it is polled for every 0.25 s
// until found.
engine::Task<> WorldHost::SubscribeToRoomState()
{
    while (!RoomState) {
        RoomState = Object().World().FindFirst<RoomStateSync>();
        if (!RoomState)
            co_await engine::Wait::Seconds(RoomStatePollSec);
    }
    RoomState->OnStateChanged.Subscribe(this,
                                        [this](const RoomStateSync::RoomState& state) { OnRoomStateChanged(state); });
    // The event only reports later changes. A state that arrived before the subscription would
    // otherwise go unnoticed until the next one, so it is handled here by hand.
    if (const auto current = RoomState->Current())
        OnRoomStateChanged(*current);
}

void WorldHost::OnRoomStateChanged(const RoomStateSync::RoomState& state)
{
    const std::string& next = state.world_id;
    // An empty name does not take away a world that is on show or expected; `SettleWithoutWorld`
    // returns early in that case.
    if (next.empty()) {
        SettleWithoutWorld();
        return;
    }
    // Room states also arrive for changes that have nothing to do with the world. Without this
    // test each of them would request the same archive again.
    if (next == _currentWorldId)
        return;
    engine::Log::Info("[WorldHost] room state world_id changed: '{}' \u2192 '{}'", _currentWorldId, next);
    // The id changes before the request goes out, because arrivals and errors are matched against
    // it.
    _currentWorldId = next;
    if (!EnsureWorldFetch()) {
        engine::Log::Warning("[WorldHost] no WorldFetchSync in scene; can't host-fetch world.");
        return;
    }
    RequestCurrentWorld();
}

bool WorldHost::EnsureWorldFetch()
{
    if (!WorldFetch)
        WorldFetch = Object().World().FindFirst<WorldFetchSync>();
    WorldFetchSync* fetch = WorldFetch.Get();
    if (!fetch)
        return false;
    // This method runs for every new world and every first error, but the handlers may be added
    // only once; a second pair would load each arrival twice.
    if (!_worldFetchWired) {
        _worldFetchWired = true;
        fetch->OnWorldReceived.Subscribe(this,
                                         [this](const std::string& id, const std::string& path,
                                                const std::string& hash) { OnWorldReceivedFromHost(id, path, hash); });
        fetch->OnWorldError.Subscribe(
            this, [this](const std::string& id, const std::string& code) { OnWorldErrorFromHost(id, code); });
    }
    return true;
}

// `WorldFetch` must be set. Both callers see to that, one through `EnsureWorldFetch` and the other
// by testing it after its wait.
void WorldHost::RequestCurrentWorld()
{
    // The world on show stays until the new archive arrives, but a load still under way is now out of date.
    ++_generation;
    WorldFetch->RequestWorld(_currentWorldId);
}

void WorldHost::OnWorldReceivedFromHost(const std::string& id, const std::string& localPath,
                                        const std::string& contentHash)
{
    if (id != _currentWorldId) {
        engine::Log::Info("[WorldHost] dropping late world arrival {}; current is {}", id, _currentWorldId);
        return;
    }
    // An arrival gives the world its retry back, so a later transfer error for the same id is
    // again retried once before it counts as final.
    _retriedWorldId.clear();
    engine::Log::Info("[WorldHost] received world {} from host at {} hash={}; loading.", id, localPath, contentHash);
    LoadWorldFromLocalPath(localPath, contentHash);
}

void WorldHost::OnWorldErrorFromHost(const std::string& id, const std::string& code)
{
    engine::Log::Warning("[WorldHost] host returned world.error for {}: {}", id, code);
    // An error for a world the room has already left is logged and otherwise ignored; it must not
    // put a message over the newer world.
    if (id != _currentWorldId)
        return;
    // The remembered id limits the retries. The first error for a world stores its id and waits 2
    // s; a second error with no arrival in between finds the id stored and gives up.
    if (_retriedWorldId == id || !EnsureWorldFetch()) {
        FailToProceduralFallback("World failed to load (" + code + "). The host can re-send it by swapping worlds.");
        return;
    }
    _retriedWorldId = id;
    engine::Log::Info("[WorldHost] retrying world {} once in {}s.", id, engine::FixedPoint(WorldErrorRetryDelaySec, 0));
    StartRoutine(RetryAfterDelay(id));
}

// The id is taken by value because the routine outlives the call that started it, and a reference
// to the event's string could dangle after the wait.
engine::Task<> WorldHost::RetryAfterDelay(std::string id)
{
    co_await engine::Wait::Seconds(WorldErrorRetryDelaySec);
    // The room may have moved to another world during the wait, and the fetch object may be gone,
    // so both are checked again.
    if (id == _currentWorldId && WorldFetch)
        RequestCurrentWorld();
}

// The old world goes first, so that two never stand in the scene together. The curtain ticket is
// taken before the load starts and is given back by whichever path ends it.
void WorldHost::LoadWorldFromLocalPath(const std::string& localPath, const std::string& hash)
{
    ClearLoadedWorld();
    if (LoadingCurtain* curtain = LoadingCurtain::Instance())
        curtain->AcquireTicket(CurtainTicketKey);
    if (!_loader) {
        engine::Object& holder = Object().World().Create("WorldLoader", &Transform());
        _loader = &holder.AddComponent<WorldLoader>();
    }
    // Taking a new number is what overtakes any earlier load: its callback still holds the old one
    // and will no longer match.
    const std::uint64_t generation = ++_generation;
    _loadingGeneration = generation;
    _settledWithoutWorld = false;
    // The load can outlast this component, so the callback holds a reference that it can test
    // rather than a bare pointer. With the host gone, the callback destroys the loaded root
    // itself, since nobody else would.
    engine::Ref<WorldHost> self = this;
    _loader->LoadFromLocalPath(localPath, hash.empty() ? std::string(WorldLoader::DefaultCacheKey) : hash,
                               [self, generation](std::optional<Manifest> manifest, engine::Object* root) {
                                   if (WorldHost* host = self.Get())
                                       host->OnLoadFinished(generation, std::move(manifest), root);
                                   else if (root)
                                       engine::Destroy(root);
                               });
}

void WorldHost::OnLoadFinished(std::uint64_t generation, std::optional<Manifest> manifest, engine::Object* worldRoot)
{
    // Only the load that set the marker may clear it. If load 3 ends while load 4 runs, the marker
    // must stay at 4, or the host would seem idle.
    if (_loadingGeneration == generation)
        _loadingGeneration.reset();
    // A request alone is enough to overtake a load. If load 4 is running when the room names
    // another world, the generation becomes 5, and the finished root of 4 is destroyed here
    // without being shown. The curtain is left as it is, for the newer world to lift.
    if (generation != _generation) {
        engine::Log::Info("[WorldHost] discarding world '{}': a newer world was asked for while it loaded.",
                          manifest ? manifest->name : "");
        if (worldRoot)
            engine::Destroy(worldRoot);
        return;
    }
    OnWorldReady(std::move(manifest), worldRoot);
}

void WorldHost::ClearLoadedWorld()
{
    if (engine::Object* root = _currentWorldRoot.Get())
        engine::Destroy(root);
    _currentWorldRoot = nullptr;
}

// A world counts as expected when an id is set, a root is on show or a load is running; any of
// these makes the call do nothing. The flag keeps later states without a world from repeating the
// steps, until a load clears it.
void WorldHost::SettleWithoutWorld()
{
    const bool worldExpected = !_currentWorldId.empty() || _currentWorldRoot || _loadingGeneration;
    if (_settledWithoutWorld || worldExpected)
        return;
    _settledWithoutWorld = true;
    engine::Log::Info("[WorldHost] room state names no world; staying in the procedural fallback room.");
    if (engine::Object* room = ProceduralRoom.Get())
        room->SetActive(true);
    UnlockLoadingMode();
    DismissConnectingOverlay();
    ReleaseCurtain();
}

void WorldHost::FailToProceduralFallback(const std::string& userMessage)
{
    // The fallback room would stand inside a world that is still on show.
    if (engine::Object* room = ProceduralRoom.Get(); room && !_currentWorldRoot)
        room->SetActive(true);
    UnlockLoadingMode();
    ReleaseCurtain();
    const auto overlays = Object().World().FindAll<ConnectingOverlay>(true);
    if (!overlays.empty()) {
        // The message goes to the first overlay only, and the ticket is released after it, because
        // showing the error takes the ticket again.
        overlays.front()->ShowError(userMessage);
        // Showing holds the curtain up for a join under way; here nothing more is on its way, and the user reads
        // the message in the room rather than in front of a black wall.
        if (LoadingCurtain* curtain = LoadingCurtain::Instance())
            curtain->ReleaseTicket(ConnectingOverlay::CurtainTicketKey);
        if (UIAudio* sounds = Object().World().FindFirst<UIAudio>())
            sounds->StopLoadingAmbience();
    }
    engine::Log::Warning("[WorldHost] terminal world-load failure surfaced: {}", userMessage);
}

void WorldHost::UnlockLoadingMode()
{
    const auto all = Object().World().FindAll<Locomotion>(true);
    for (Locomotion* locomotion : all)
        locomotion->LoadingMode = false;
    engine::Log::Info("[WorldHost] LoadingMode cleared on {} locomotion(s).", all.size());
}

void WorldHost::DismissConnectingOverlay()
{
    const auto overlays = Object().World().FindAll<ConnectingOverlay>(true);
    for (ConnectingOverlay* overlay : overlays)
        overlay->Object().SetActive(false);
    engine::Log::Info("[WorldHost] ConnectingOverlay dismissed ({} found).", overlays.size());
}

// Gives back two tickets: the one taken for loading, and the initial one, which this class never
// takes itself but which would keep the curtain down just the same.
void WorldHost::ReleaseCurtain()
{
    if (LoadingCurtain* curtain = LoadingCurtain::Instance()) {
        curtain->ReleaseTicket(CurtainTicketKey);
        curtain->ReleaseTicket(LoadingCurtain::InitTicketKey);
    }
}

// On failure the earlier world has already been destroyed by the load's start, so the fallback
// room can be shown. On success the root is stored before anything else, and the event comes last,
// so its handlers find the screen and the rig in place.
void WorldHost::OnWorldReady(std::optional<Manifest> manifest, engine::Object* worldRoot)
{
    if (!manifest || !worldRoot) {
        engine::Log::Warning("[WorldHost] world load failed; staying with procedural fallback.");
        FailToProceduralFallback("World failed to load (bad world file). Staying in the fallback room.");
        return;
    }
    engine::Log::Info("[WorldHost] world '{}' loaded; reconciling InRoom scene.", manifest->name);
    _currentWorldRoot = worldRoot;
    UnlockLoadingMode();
    DismissConnectingOverlay();
    ReleaseCurtain();
    if (engine::Object* room = ProceduralRoom.Get())
        room->SetActive(false);

    LogInteractables(*manifest);
    PlaceScreenQuad(*manifest, *worldRoot, HomeBackdropWorld::FindInteractable(*manifest, "screen"));
    TeleportRigToSpawn(*manifest, HomeBackdropWorld::FindInteractable(*manifest, "spawn"));
    RaiseReconciled();
}

// Three cases: a world with a working screen of its own hides the default one; a world that names
// a screen without a surface for it keeps the default; so does a world that names none. Only a
// kept default screen is moved to the manifest's anchor, and without an anchor it stays where it
// was.
void WorldHost::PlaceScreenQuad(const Manifest& manifest, engine::Object& worldRoot, const Interactable* screen)
{
    engine::Object* quad = ScreenQuad.Get();
    if (!quad)
        return;
    if (screen) {
        if (worldRoot.GetComponentInChildren<DesktopScreenSurface>(true)) {
            quad->SetActive(false);
            return;
        }
        engine::Log::Warning("[WorldHost] world names screen '{}' but none was bound; keeping the default screen.",
                             screen->id);
    }
    // The default screen may have been put away for the last world's own, which went with that world.
    quad->SetActive(true);
    if (DesktopScreenSurface* surface = quad->GetComponentInParent<DesktopScreenSurface>()) {
        surface->Object().SetActive(true);
        // The cast may still point at the surface of the previous world, which was destroyed with
        // it. It is switched back only when it isn't already using this one.
        if (RoomCast* cast = Object().World().FindFirst<RoomCast>(true); cast && cast->ScreenSurface.Get() != surface)
            cast->UseScreenSurface(surface);
    }
    if (!manifest.screen_anchor)
        return;
    const WorldLoader::ScreenAnchor& anchor = *manifest.screen_anchor;
    // A scale of 2 gives a screen of 2 by 1.125; one of 0.05 is too small to be meant and gives 4
    // by 2.25.
    const float width = anchor.scale > SmallestScreenWidth ? anchor.scale : DefaultScreenWidth;
    quad->Transform.SetPosition(WorldLoader::ToScenePosition(anchor.x, anchor.y, anchor.z));
    quad->Transform.SetLocalScale({width, width * ScreenAspect, 1});
    // The quaternion takes w first, so this is the identity: the screen drops any earlier turn and
    // lines up with its parent.
    quad->Transform.SetLocalRotation(glm::quat(1, 0, 0, 0));
}

// Tries the surest sign of a rig first: the locomotion's own object, then the main camera's
// parent, then that of the first camera listed. The loop over cameras returns in its first pass. A
// null result means the user is not moved, but the world still counts as reconciled.
engine::Transform* WorldHost::FindRig() const
{
    if (Locomotion* locomotion = Object().World().FindFirst<Locomotion>())
        return &locomotion->Transform();
    if (engine::Camera* main = engine::Camera::Main()) {
        engine::Transform& rig = ParentOrSelf(main->Transform());
        engine::Log::Info("[WorldHost] no Locomotion in scene; using camera parent '{}' as rig for teleport.",
                          rig.Owner().Name);
        return &rig;
    }
    for (engine::Camera* camera : engine::Camera::All()) {
        engine::Transform& rig = ParentOrSelf(camera->Transform());
        engine::Log::Info("[WorldHost] no Locomotion and Camera.main null; using {} as rig for teleport.",
                          rig.Owner().Name);
        return &rig;
    }
    engine::Log::Warning("[WorldHost] no rig found for teleport \u2014 staying at world origin.");
    return nullptr;
}

// Places the user's head, not the rig's origin, over the spawn, facing the way it asks. A spawn
// element without a position is passed over in favour of the manifest's own spawn fields.
void WorldHost::TeleportRigToSpawn(const Manifest& manifest, const Interactable* spawn)
{
    engine::Transform* rig = FindRig();
    if (!rig)
        return;
    glm::vec3 target;
    float targetYaw = 0;
    if (spawn && spawn->pos) {
        const WorldLoader::Vec3& p = *spawn->pos;
        target = WorldLoader::ToScenePosition(p.x, p.y, p.z);
        targetYaw = WorldLoader::ToSceneYaw(spawn->rot_y);
        engine::Log::Info(
            "[WorldHost] using interactable spawn at ({},{},{}) yaw={} (from glTF (x,y,z,ry)=({},{},{},{}))",
            Fixed(target.x, 2), Fixed(target.y, 2), Fixed(target.z, 2), Fixed(targetYaw, 0), Fixed(p.x, 2),
            Fixed(p.y, 2), Fixed(p.z, 2), Fixed(spawn->rot_y, 0));
    } else {
        const glm::vec3 stored = manifest.SpawnPosition();
        target = WorldLoader::ToScenePosition(stored.x, stored.y, stored.z);
        targetYaw = WorldLoader::ToSceneYaw(manifest.SpawnYaw());
        engine::Log::Info("[WorldHost] using legacy manifest.spawn at ({},{},{}) yaw={}", Fixed(target.x, 2),
                          Fixed(target.y, 2), Fixed(target.z, 2), Fixed(targetYaw, 0));
    }

    // The spawn says which way to face; the start-up turn towards the fallback room's screen would undo it.
    for (SpawnFaceTarget* facer : Object().World().FindAll<SpawnFaceTarget>(true))
        engine::Destroy(facer);

    const engine::Camera* main = engine::Camera::Main();
    // When the main camera is itself the rig, or there is none, there is no separate head to make
    // up for, and both yaw and offset stay zero.
    const engine::Transform* head = main && &main->Transform() != rig ? &main->Transform() : nullptr;
    const float camLocalYaw = head ? engine::Rotation::YawOf(rig->InverseTransformDirection(head->Forward())) : 0;
    // The head's own turn within the rig is taken off. With a spawn yaw of 90 and the head turned
    // 30, the rig is set to 60 and the user looks towards 90. This must come before the offset is
    // measured, since turning the rig swings the head around it.
    rig->SetRotation(engine::Rotation::Yaw(targetYaw - camLocalYaw));
    glm::vec3 offset(0);
    // Height is left out on purpose of the offset, so the rig's origin lands at the spawn's height
    // and the head stays above it. A head 0.3 along x from the rig puts the rig 0.3 short of the
    // target on that axis.
    if (head)
        offset = {head->Position().x - rig->Position().x, 0, head->Position().z - rig->Position().z};
    rig->SetPosition(target - offset);
    engine::Log::Info("[WorldHost] teleported rig: rig.pos={} (target cam pos={}, cam-rig XZ offset={}) rig.yaw={} "
                      "(target yaw={}, camLocalYaw={})",
                      engine::FormatVector(rig->Position()), engine::FormatVector(target), engine::FormatVector(offset),
                      Fixed(engine::Rotation::YawOf(rig->Forward()), 1), Fixed(targetYaw, 1), Fixed(camLocalYaw, 1));
    // A rig moved in mid-fall would land with the speed it fell at.
    if (auto* desktop = rig->Owner().GetComponent<DesktopPlayerController>())
        desktop->ResetVerticalState();
}

// By now the world is in place, so an exception from a handler is logged and goes no further. Only
// types derived from `std::exception` are caught.
void WorldHost::RaiseReconciled()
{
    try {
        WorldReconciled.Raise();
    } catch (const std::exception& error) {
        engine::Log::Warning("[WorldHost] WorldReconciled handler threw: {}", error.what());
    }
}

} // namespace quamel
