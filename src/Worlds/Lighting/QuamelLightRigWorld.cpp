/*
 * Fits the light rig to each newly loaded world. `OnWorldLoaded` drives the work: it records the
 * world's own lights, measures the world through its renderers, casts rays upwards to tell a room
 * from open ground, then places the reflection probe and switches the ceiling lamps on or off.
 * `ApplyAuthoredOverride` later works from that record of lights. Probe bakes run one frame after
 * they are asked for, and only the latest request bakes.
 */
#include "Worlds/Lighting/QuamelLightRig.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Physics/Collider.h"
#include "Physics/Physics.h"
#include "Render/Layers.h"
#include "Render/Light.h"
#include "Render/ReflectionProbe.h"
#include "Render/Renderer.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace quamel {

namespace {

constexpr glm::vec3 NoWorldProbePosition{0, 1.5F, 0};
constexpr glm::vec3 FallbackBoundsCentre{0, 1.5F, 0};
constexpr float FallbackBoundsSize = 6;
constexpr float CeilingRayLength = 30;
constexpr float MinProbeSize = 4;
constexpr float FillBelowTop = 0.5F;
constexpr glm::vec4 FillColour{1, 0.96F, 0.9F, 1};

/// Where the four fill lamps stand, as fractions of the world's extent in x and z.
constexpr std::array<glm::vec2, 4> FillSpots = {glm::vec2{0.2F, 0.2F}, {0.8F, 0.2F}, {0.2F, 0.8F}, {0.8F, 0.8F}};

/// What a ray hits by default: everything but the layer that asks to be ignored.
constexpr int DefaultRaycastLayers =
    engine::Physics::AllLayers & ~static_cast<int>(engine::Layers::Bit(engine::Layers::IgnoreRaycast));

bool IsUnder(const engine::Transform& transform, const engine::Object& root)
{
    return &transform == &root.Transform || transform.IsChildOf(root.Transform);
}

} // namespace

// The fill lamps hang below the rig's own object, so this test keeps them out of the world's
// bounds and out of the light record.
bool QuamelLightRig::IsRigOwned(const engine::Object& object) const
{
    return IsUnder(object.Transform, Object());
}

// A null root means that there is no world: the light record is emptied, the lamps go off and the
// probe moves to a fixed place.
void QuamelLightRig::OnWorldLoaded(engine::Object* worldRoot, bool worldHasAuthoredLights)
{
    _currentWorldRoot = worldRoot;
    EnsureSun();
    EnsureSkybox();
    EnsureProbe();
    _worldLightOriginalEnabled.clear();
    if (!worldRoot) {
        if (_probe)
            _probe->Transform().SetPosition(NoWorldProbePosition);
        TeardownCeilingFill();
        ScheduleProbeBake();
        return;
    }
    std::vector<engine::Light*> lights;
    worldRoot->GetComponentsInChildren(lights, true);
    // `WorldLightingApplier` prunes the lights before it calls here, so a lamp that it switched
    // off is recorded as off and stays off when an override is lifted.
    for (engine::Light* light : lights)
        if (!IsRigOwned(light->Object()))
            _worldLightOriginalEnabled.emplace_back(light, light->Enabled());

    const engine::Bounds bounds =
        TryComputeWorldBounds(*worldRoot)
            .value_or(engine::Bounds{FallbackBoundsCentre, glm::vec3(FallbackBoundsSize / 2)});
    const bool indoor = DetectIndoor(*worldRoot, bounds);
    if (engine::ReflectionProbe* probe = _probe.Get()) {
        const glm::vec3 c = bounds.Center;
        // One above the centre, but at least 0.5 below the top: heights from 0 to 2 give min(2,
        // 1.5) = 1.5.
        probe->Transform().SetPosition({c.x, std::min(c.y + 1, bounds.Max().y - 0.5F), c.z});
        // Half the diagonal on each axis: a 10 by 3 by 10 room gives 14.46 / 2 = 7.23, while a
        // cube of 2 gives 1.73, raised to 4.
        probe->Size = glm::vec3(std::max(MinProbeSize, glm::length(bounds.Size()) / 2));
    }
    if (!indoor || worldHasAuthoredLights)
        TeardownCeilingFill();
    else
        BuildCeilingFill(bounds);

    engine::Log::Info(
        "[QuamelLightRig] OnWorldLoaded: bounds=center{} size{} indoor={} worldHasLights={} ceilingFill={}",
        engine::FormatVector(bounds.Center), engine::FormatVector(bounds.Size()), engine::TrueFalse(indoor),
        engine::TrueFalse(worldHasAuthoredLights), engine::TrueFalse(_ceilingFillActive));
    // The bake waits a frame, so it comes after the default daylight applied below.
    ScheduleProbeBake();

    if (!_lastMood.empty())
        return;
    engine::Log::Info("[QuamelLightRig] no mood applied yet — applying default daylight so this world is lit even "
                      "without room.state (Home backdrop / pre-broadcast InRoom).");
    ApplyDefaultDaylight();
}

// The first box starts the union, so that the origin is not drawn in when the world stands
// elsewhere. Without a renderer that counts the result is empty, and the caller takes its fallback
// box.
std::optional<engine::Bounds> QuamelLightRig::TryComputeWorldBounds(const engine::Object& root) const
{
    std::vector<engine::Renderer*> renderers;
    root.GetComponentsInChildren(renderers);
    std::optional<engine::Bounds> bounds;
    for (engine::Renderer* renderer : renderers) {
        if (!renderer->Enabled() || IsRigOwned(renderer->Object()))
            continue;
        if (bounds)
            bounds->Encapsulate(renderer->WorldBounds());
        else
            bounds = renderer->WorldBounds();
    }
    return bounds;
}

bool QuamelLightRig::DetectIndoor(const engine::Object& root, const engine::Bounds& bounds) const
{
    // The world was placed this frame; the casts must see it where it now stands.
    engine::Physics::SyncTransforms();
    const glm::vec3 c = bounds.Center;
    // Two heights are tried because the centre of a tall box may lie above the ceiling: with
    // bounds from 0 to 20 the first ray starts at 10.5 and misses a ceiling at 3, which the
    // second, starting at 1.5, can hit.
    const glm::vec3 origins[] = {{c.x, c.y + 0.5F, c.z}, {c.x, bounds.Min().y + 1.5F, c.z}};
    for (const glm::vec3& origin : origins) {
        engine::RaycastHit hit;
        if (!engine::Physics::Raycast(origin, {0, 1, 0}, CeilingRayLength, DefaultRaycastLayers, hit))
            continue;
        if (const engine::Collider* collider = hit.Collider.Get(); collider && IsUnder(collider->Transform(), root))
            return true;
    }
    return false;
}

void QuamelLightRig::BuildCeilingFill(const engine::Bounds& bounds)
{
    engine::World& world = Object().World();
    if (!_ceilingFillRoot)
        _ceilingFillRoot = &world.Create(CeilingFillName, &Transform());
    const glm::vec3 min = bounds.Min();
    const glm::vec3 size = bounds.Size();
    const float length = glm::length(size);
    // A preset without a positive strength counts as 1. At that strength a diagonal of 14.46 gives
    // range 7.23 and intensity 0.87, raised to 1.2; a diagonal of 100 is held to 40 and 4.
    const float strength = _lastPreset.CeilingFillIntensity > 0 ? _lastPreset.CeilingFillIntensity : 1.0F;
    const float range = std::clamp(0.5F * length, 6.0F, 40.0F);
    const float intensity = std::clamp(0.06F * length, 1.2F, 4.0F) * strength;

    for (std::size_t i = 0; i < _ceilingFill.size(); ++i) {
        // Lamps are made once and kept, since teardown only deactivates them; a later world moves
        // and retunes the same four.
        if (!_ceilingFill[i]) {
            engine::Object& lamp =
                world.Create(fmt::format("[QUAMEL_CeilingFill_{}]", i), &_ceilingFillRoot->Transform);
            auto& light = lamp.AddComponent<engine::Light>();
            light.Type = engine::LightType::Point;
            light.Shadows = engine::LightShadows::None;
            light.RenderMode = engine::LightRenderMode::NotImportant;
            _ceilingFill[i] = &light;
        }
        engine::Light& light = *_ceilingFill[i];
        const glm::vec2 spot = FillSpots[i];
        light.Transform().SetPosition(
            {min.x + spot.x * size.x, bounds.Max().y - FillBelowTop, min.z + spot.y * size.z});
        light.Range = range;
        light.Intensity = intensity;
        light.Color = FillColour;
        light.SetEnabled(true);
        light.Object().SetActive(true);
    }
    _ceilingFillActive = true;
}

void QuamelLightRig::TeardownCeilingFill()
{
    if (!_ceilingFillActive)
        return;
    for (const auto& light : _ceilingFill)
        if (light)
            light->Object().SetActive(false);
    _ceilingFillActive = false;
}

// Lifting the override gives back the state recorded at load rather than switching everything on,
// so a lamp that was off in the world stays off.
void QuamelLightRig::ApplyAuthoredOverride(bool override)
{
    engine::Object* root = _currentWorldRoot.Get();
    if (!root)
        return;
    std::vector<engine::Light*> lights;
    root->GetComponentsInChildren(lights, true);
    for (engine::Light* light : lights) {
        if (IsRigOwned(light->Object()))
            continue;
        if (override) {
            light->SetEnabled(false);
            continue;
        }
        const auto recorded = std::find_if(_worldLightOriginalEnabled.begin(), _worldLightOriginalEnabled.end(),
                                           [&](const auto& entry) { return entry.first == light; });
        if (recorded != _worldLightOriginalEnabled.end())
            light->SetEnabled(recorded->second);
    }
}

void QuamelLightRig::ScheduleProbeBake()
{
    // Two requests within a frame leave 2 pending: the routine for 1 finds another number and
    // ends, and the routine for 2 bakes once.
    const int request = ++_bakeSerial;
    _pendingBake = request;
    StartRoutine(BakeNextFrame(request));
}

engine::Task<> QuamelLightRig::BakeNextFrame(int request)
{
    co_await engine::Wait::NextFrame();
    if (_pendingBake != request)
        co_return;
    _pendingBake = 0;
    if (engine::ReflectionProbe* probe = _probe.Get()) {
        const int id = probe->RenderProbe();
        engine::Log::Info("[QuamelLightRig] reflection probe bake scheduled (id={}) at {}", id,
                          engine::FormatVector(probe->Transform().Position()));
    }
}

} // namespace quamel
