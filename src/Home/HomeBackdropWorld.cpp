/*
 * Replaces the fallback room with a loaded world and puts the rig in it. Start hands the loader a
 * file URL and a cache key, and everything else waits for its callback. On success the callback
 * hides the fallback room, looks up the rig and camera, and places the rig from the manifest. If
 * the manifest lists a mirror, a coroutine then corrects the heading once the camera has a usable
 * horizontal view. That coroutine relies on the rig and camera references stored earlier and
 * checks them again after its waits.
 */
#include "Home/HomeBackdropWorld.h"

#include "Home/Rig/Locomotion.h"
#include "Home/Rig/RigTurn.h"

#include "Core/Files.h"
#include "Core/Log.h"
#include "Core/Text.h"
#include "Home/Rig/SpawnFaceTarget.h"
#include "InRoom/Environment/WorldHost.h"
#include "Render/Camera.h"
#include "Render/Renderer.h"
#include "Scene/Engine.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Scene/World.h"
#include "Worlds/PlanarReflections.h"

#include <cmath>
#include <exception>
#include <vector>

namespace quamel {

namespace {

using Manifest = WorldLoader::WorldManifest;
using Interactable = WorldLoader::WorldManifest::Interactable;

/// A mirror closer than this to the room's centre gives no direction to face.
constexpr float CentredMirrorSq = 1e-4F;
// This and the next limit are compared with squared lengths, which saves a square root.
constexpr float HorizontalViewSq = 0.001F;
constexpr float TooShortSq = 1e-4F;

glm::vec3 ScenePosition(const WorldLoader::Vec3& p)
{
    return WorldLoader::ToScenePosition(p.x, p.y, p.z);
}

std::string Fixed(float value)
{
    return engine::FixedPoint(value, 2);
}

/// Clockwise seen from above is positive, as yaws are: +z turning towards +x.
} // namespace

// The version in the default key gives each application version its own cache entry. A missing or
// blank override file leaves that key in place, and an exception while reading it is logged and
// does not stop the load.
std::string HomeBackdropWorld::CacheKey()
{
    std::string key = std::string(CacheKeyPrefix) + QUAMEL_VERSION;
    try {
        const std::filesystem::path file = engine::Application::PersistentDataPath() / OverrideFileName;
        if (const auto text = engine::Files::ReadText(file)) {
            // Trimming keeps a line break at the end of the file out of the key.
            if (std::string named = engine::Trim(*text); !named.empty()) {
                key = std::move(named);
                engine::Log::Info("[HomeBackdropWorld] DEBUG override \u2192 loading cached world hash='{}' instead of "
                                  "default-home.",
                                  key);
            }
        }
    } catch (const std::exception& error) {
        engine::Log::Warning("[HomeBackdropWorld] override read failed: {}", error.what());
    }
    return key;
}

std::string HomeBackdropWorld::FileUrl(const std::filesystem::path& path)
{
    std::string url = "file://";
    for (const auto& part : std::filesystem::absolute(path).relative_path())
        url += "/" + engine::PercentEncodePathSegment(part.string());
    return url;
}

const Interactable* HomeBackdropWorld::FindInteractable(const Manifest& m, std::string_view type)
{
    if (!m.interactables)
        return nullptr;
    for (const Interactable& element : *m.interactables)
        if (element.type == type)
            return &element;
    return nullptr;
}

// Despite the XZ in its name the box has its height too, and `PlaceRig` takes the floor from its
// lowest point. The first renderer's box starts the union, because starting from a default box
// could pull in space where the world has nothing.
std::optional<engine::Bounds> HomeBackdropWorld::TryWorldBoundsXZ(engine::Object& root)
{
    std::vector<engine::Renderer*> renderers;
    root.GetComponentsInChildren<engine::Renderer>(renderers, true);
    std::optional<engine::Bounds> all;
    for (const engine::Renderer* renderer : renderers) {
        const engine::Bounds bounds = renderer->WorldBounds();
        if (all)
            all->Encapsulate(bounds);
        else
            all = bounds;
    }
    return all;
}

void HomeBackdropWorld::OnStart()
{
    const std::filesystem::path location = engine::Application::StreamingAssetsPath() / DefaultWorldRelPath;
    engine::Object& holder = Object().World().Create("HomeWorldLoader", &Transform());
    _loader = &holder.AddComponent<WorldLoader>();
    // The callback may run after this component is gone, so it captures a reference to check and
    // not a bare `this`.
    engine::Ref<HomeBackdropWorld> self = this;
    _loader->LoadFromUrl(FileUrl(location), CacheKey(), [self](std::optional<Manifest> manifest, engine::Object* root) {
        if (HomeBackdropWorld* backdrop = self.Get())
            backdrop->OnWorldReady(std::move(manifest), root);
    });
}

void HomeBackdropWorld::OnWorldReady(std::optional<Manifest> manifest, engine::Object* worldRoot)
{
    // Leaves before anything is changed, so the fallback room stays visible and keeps its movement
    // clamp.
    if (!manifest || !worldRoot) {
        engine::Log::Warning("[HomeBackdropWorld] default-home load failed; keeping procedural fallback.");
        return;
    }
    engine::Log::Info("[HomeBackdropWorld] world '{}' loaded; hiding procedural room.", manifest->name);
    if (engine::Object* room = ProceduralRoom.Get())
        room->SetActive(false);
    // The world's own walls take over from the fallback room's clamp.
    if (Locomotion* locomotion = Object().World().FindFirst<Locomotion>())
        locomotion->ClampToRoomHalfXZ = 0;
    if (!FindRig()) {
        engine::Log::Warning("[HomeBackdropWorld] neither a Locomotion rig nor a main camera; skipping spawn "
                             "placement.");
        return;
    }
    PlaceRig(*manifest, *worldRoot);
    if (FindInteractable(*manifest, "mirror"))
        StartRoutine(FaceMirrorAfterSettle());
}

// Prefers the object with `Locomotion`, then the main camera's parent, then the camera itself if
// it has no parent. `_camera` can stay empty even when a rig is found; `FaceMirrorAfterSettle`
// looks for it again.
bool HomeBackdropWorld::FindRig()
{
    engine::Camera* main = engine::Camera::Main();
    _camera = main ? &main->Object() : nullptr;
    if (Locomotion* locomotion = Object().World().FindFirst<Locomotion>())
        _rig = &locomotion->Object();
    else if (main)
        _rig = main->Transform().Parent() ? &main->Transform().Parent()->Owner() : &main->Object();
    else
        _rig = nullptr;
    return _rig != nullptr;
}

// Tries three placements in order: the centre of the world's box facing the mirror, the spawn
// element, and last the manifest's own spawn values.
void HomeBackdropWorld::PlaceRig(const Manifest& manifest, engine::Object& worldRoot)
{
    const Interactable* spawn = FindInteractable(manifest, "spawn");
    const Interactable* mirror = FindInteractable(manifest, "mirror");
    // Bounds are sought only for a mirror with a position, so a filled `bounds` guarantees that
    // `mirror->pos` can be dereferenced below.
    const auto bounds = mirror && mirror->pos ? TryWorldBoundsXZ(worldRoot) : std::nullopt;
    // A spawn element without a position still supplies the yaw for a mirror at the room's centre.
    const float spawnYaw = spawn ? WorldLoader::ToSceneYaw(spawn->rot_y) : 0;

    glm::vec3 position;
    glm::quat rotation;
    if (bounds) {
        const glm::vec3 m = ScenePosition(*mirror->pos);
        position = {bounds->Center.x, bounds->Min().y, bounds->Center.z};
        // Height is left out so the rig stays upright. A mirror at (2, 1.5, 3) seen from a centre
        // at x = z = 0 gives (2, 0, 3); within 0.01 of the centre the spawn yaw is used.
        const glm::vec3 d{m.x - position.x, 0, m.z - position.z};
        rotation =
            glm::dot(d, d) > CentredMirrorSq ? engine::Rotation::LookRotation(d) : engine::Rotation::Yaw(spawnYaw);
        engine::Log::Info("[HomeBackdropWorld] centre-spawn ({},{},{}) facing mirror @({},{},{})", Fixed(position.x),
                          Fixed(position.y), Fixed(position.z), Fixed(m.x), Fixed(m.y), Fixed(m.z));
    } else if (spawn && spawn->pos) {
        position = ScenePosition(*spawn->pos);
        rotation = engine::Rotation::Yaw(spawnYaw);
    } else {
        const glm::vec3 stored = manifest.SpawnPosition();
        position = WorldLoader::ToScenePosition(stored.x, stored.y, stored.z);
        rotation = engine::Rotation::Yaw(WorldLoader::ToSceneYaw(manifest.SpawnYaw()));
    }
    _rig->Transform.SetPositionAndRotation(position, rotation);

    // The world decides where the user faces now; the rig's start-up turn towards the fallback room's table would
    // undo it.
    for (SpawnFaceTarget* facer : Object().World().FindAll<SpawnFaceTarget>(true))
        engine::Destroy(facer);
}

// `PlaceRig` aims the rig, but a tracked head may be turned within it, so this measures where the
// camera really looks and turns the rig by the difference.
engine::Task<> HomeBackdropWorld::FaceMirrorAfterSettle()
{
    // Running out of frames does not abort: the checks after the loop decide whether a turn is
    // possible. At 90 frames a second the limit of 180 is 2 s.
    for (int waited = 0; waited < MaxSettleFrames; ++waited) {
        if (!_camera)
            if (engine::Camera* main = engine::Camera::Main())
                _camera = &main->Object();
        if (_camera) {
            const glm::vec3 forward = RigTurn::Flat(_camera->Transform.Forward());
            if (glm::dot(forward, forward) > HorizontalViewSq)
                break;
        }
        co_await engine::Wait::NextFrame();
    }
    co_await engine::Wait::NextFrame();

    const PlanarReflections* mirror = Object().World().FindFirst<PlanarReflections>();
    // The waits span frames in which the rig or camera may have been destroyed, so both are tested
    // again before use.
    if (!mirror || !_camera || !_rig)
        co_return;
    const glm::vec3 mirrorPosition = mirror->Transform().Position();
    const glm::vec3 head = _camera->Transform.Position();
    const glm::vec3 f = RigTurn::Flat(_camera->Transform.Forward());
    const glm::vec3 t = RigTurn::Flat(mirrorPosition - head);
    // Without a horizontal view or a horizontal distance to the mirror there is no angle to
    // compute, and the heading from `PlaceRig` stands.
    if (glm::dot(f, f) < TooShortSq || glm::dot(t, t) < TooShortSq)
        co_return;

    const float angle = RigTurn::SignedYaw(f, t);
    // Turning about the head and not the rig's origin keeps the user's viewpoint in place. Looking
    // along +z with the mirror towards +x gives a turn of +90 degrees.
    RigTurn::AboutHead(_rig->Transform, head, angle);
    engine::Log::Info("[HomeBackdropWorld] recentred view to face mirror @{}, deltaYaw={}",
                      engine::FormatVector(mirrorPosition), engine::FixedPoint(angle, 0));
}

} // namespace quamel
