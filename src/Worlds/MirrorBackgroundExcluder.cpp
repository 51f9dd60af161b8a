/*
 * Finds what stands right behind a mirror and adds it to the list of renderers that
 * `PlanarReflections` switches off while it draws. `Configure` must supply the mirror before the
 * component starts, since `OnStart` schedules the single scan only if there is one. The scan casts
 * a ray backwards from this object and sorts the hits by how far their bounds reach into the room.
 */
#include "Worlds/MirrorBackgroundExcluder.h"

#include "Core/Log.h"
#include "Physics/Collider.h"
#include "Physics/Physics.h"
#include "Render/Renderer.h"
#include "Scene/Object.h"
#include "Scene/Transform.h"
#include "Worlds/PlanarReflections.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>

namespace quamel {

using engine::Log;

namespace {

/// The names that the render layers go by in log lines; a layer without one shows its number.
std::string LayerName(int layer)
{
    static constexpr std::array<std::pair<int, const char*>, 7> Names{{
        {0, "Default"},
        {2, "Ignore Raycast"},
        {5, "UI"},
        {6, "MirrorOnly"},
        {8, "QUAMEL_Seat"},
        {9, "VRMFirstPersonOnly"},
        {10, "VRMThirdPersonOnly"},
    }};
    for (const auto& [number, name] : Names)
        if (number == layer)
            return name;
    return std::to_string(layer);
}

/// How far the box reaches in front of the plane through `origin` that faces `forward`.
float ReachInFront(const engine::Bounds& bounds, glm::vec3 origin, glm::vec3 forward)
{
    // The absolute values pick the box corner furthest along `forward`, whichever way it faces.
    // For a mirror at the origin facing +z, a lamp centred at z = -0.3 with half depth 0.2 reaches
    // -0.1, and a floor centred at 0 with half depth 5 reaches 5.
    return glm::dot(forward, bounds.Center - origin) + std::abs(forward.x) * bounds.Extents.x
           + std::abs(forward.y) * bounds.Extents.y + std::abs(forward.z) * bounds.Extents.z;
}

bool Listed(const PlanarReflections& mirror, const engine::Renderer& renderer)
{
    return std::any_of(mirror.hideDuringReflection.begin(), mirror.hideDuringReflection.end(),
                       [&renderer](const engine::Ref<engine::Renderer>& listed) { return listed == &renderer; });
}

} // namespace

void MirrorBackgroundExcluder::Configure(PlanarReflections* pr, std::uint32_t /*mask*/)
{
    _pr = pr;
    // The mirror starts its cutting plane 0.1 behind the surface and adds this offset, so 0.1
    // brings the plane exactly onto it.
    if (pr)
        pr->m_settings.m_ClipPlaneOffset = MirrorClipPlaneOffsetMeters;
}

void MirrorBackgroundExcluder::OnStart()
{
    if (!_pr)
        return;
    StartRoutine(ScanAfterAFrame());
}

engine::Task<> MirrorBackgroundExcluder::ScanAfterAFrame()
{
    // The world's colliders are placed by then.
    co_await engine::Wait::NextFrame();
    Scan();
}

void MirrorBackgroundExcluder::Scan()
{
    // The mirror may have been destroyed during the frame of waiting.
    PlanarReflections* mirror = _pr.Get();
    if (!mirror)
        return;
    const glm::vec3 origin = Transform().Position();
    const glm::vec3 forward = Transform().Forward();
    std::array<engine::RaycastHit, MaxHits> hits;
    // The ray goes against `forward`, so this object's forward axis must point into the room. At
    // most `MaxHits` hits are looked at, and trigger colliders are ignored.
    const int count = engine::Physics::RaycastAll(origin, -forward, ProbeDistanceMeters, engine::Physics::AllLayers,
                                                  std::span(hits), engine::QueryTriggers::Ignore);
    const std::string& name = Object().Name;
    int hidden = 0;
    for (int i = 0; i < count; ++i) {
        const engine::Collider* collider = hits[static_cast<std::size_t>(i)].Collider.Get();
        engine::Renderer* renderer =
            collider ? collider->Object().GetComponentInChildren<engine::Renderer>(/*includeInactive=*/true) : nullptr;
        // Passed over are colliders with nothing to draw, the mirror's own surface, other mirrors,
        // and renderers already listed, as happens when two colliders lead to the same renderer.
        if (!renderer || &renderer->Object() == mirror->target.Get()
            || renderer->Object().GetComponent<PlanarReflections>() || Listed(*mirror, *renderer))
            continue;
        const float reach = ReachInFront(renderer->WorldBounds(), origin, forward);
        // With the limit at 1.5, the lamp that reaches -0.1 is hidden and the floor that reaches 5
        // is kept.
        if (reach > WorldMeshFrontThresholdMeters) {
            Log::Info("[MirrorBackgroundExcluder] {}: NOT hiding world-spanning '{}' (reaches {:.1f}m into room); "
                      "relying on oblique clip.",
                      name, renderer->Object().Name, reach);
            continue;
        }
        mirror->hideDuringReflection.emplace_back(renderer);
        ++hidden;
        Log::Info("[MirrorBackgroundExcluder] {}: hiding renderer '{}' (layer={}) at distance {:.2f}m during "
                  "reflection.",
                  name, renderer->Object().Name, LayerName(renderer->Object().Layer()),
                  hits[static_cast<std::size_t>(i)].Distance);
    }
    if (hidden == 0)
        Log::Info("[MirrorBackgroundExcluder] {}: no renderable geometry within {}m behind the mirror; no extra hides "
                  "registered.",
                  name, static_cast<int>(ProbeDistanceMeters));
}

} // namespace quamel
