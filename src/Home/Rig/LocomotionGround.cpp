/*
 * Finds the ground under the head and lets the rig stand on it, fall to it or jump from it.
 * JumpAndFall gets a height from GroundHeight, which probes downwards once or twice and logs
 * notable changes, and feeds it to the fall state. The probes share one hit buffer, and the log
 * reads the first probe's hits from it afterwards, so ProbeGround must leave them in place.
 */
#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Home/Rig/Locomotion.h"
#include "Physics/Collider.h"
#include "Physics/Physics.h"
#include "Scene/Object.h"
#include "Xr/InputAction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

namespace quamel {

namespace {

constexpr int GroundHitCapacity = 16;
constexpr float FirstProbeLift = 0.1F;
/// Lower than this below the rig, the first probe's ground is not taken without looking for a step up.
constexpr float StepDownTolerance = 0.05F;
/// The step probe's ground replaces the first probe's only when it is this much higher.
constexpr float StepUpMargin = 0.01F;
/// A change of ground this large is logged.
constexpr float LoggedHeightChange = 0.05F;

/// One buffer for every rig's probes, which run one after another on the main thread.
std::span<engine::RaycastHit> GroundHits()
{
    static std::array<engine::RaycastHit, GroundHitCapacity> hits;
    return hits;
}

/// The names from the root down, joined by "/".
std::string PathOf(const engine::Collider* collider)
{
    if (!collider)
        return "<null>";
    std::string path = collider->Object().Path();
    if (!path.empty() && path.front() == '/')
        path.erase(0, 1);
    return path;
}

} // namespace

// Picks the highest hit that does not belong to the rig. The returned count includes the skipped
// hits, so it tells how much of the shared buffer is filled, not how many floors were found.
// Without a floor, `best` is null and `bestHeight` keeps the caller's value.
int Locomotion::ProbeFrom(glm::vec3 origin, float& bestHeight, const engine::Collider*& best) const
{
    const std::span<engine::RaycastHit> hits = GroundHits();
    const int count = engine::Physics::RaycastAll(origin, {0, -1, 0}, GroundProbeDistance, engine::Physics::AllLayers,
                                                  hits, engine::QueryTriggers::Ignore);
    best = nullptr;
    for (int i = 0; i < count; ++i) {
        const engine::Collider* collider = hits[i].Collider.Get();
        // The user's own hands and body are no floor.
        if (!collider || collider->Transform().IsChildOf(Transform()))
            continue;
        if (!best || hits[i].Point.y > bestHeight) {
            best = collider;
            bestHeight = hits[i].Point.y;
        }
    }
    return count;
}

Locomotion::GroundChoice Locomotion::ProbeGround()
{
    const engine::Transform* camera = Camera.Get();
    const glm::vec3 rig = Transform().Position();
    const glm::vec3 at = camera ? camera->Position() : rig;

    GroundChoice choice;
    float firstHeight = 0;
    const engine::Collider* first = nullptr;
    // The probe starts a little above the rig's origin, so that a floor exactly at the rig's
    // height lies below the start of the ray.
    choice.FirstHits = ProbeFrom({at.x, rig.y + FirstProbeLift, at.z}, firstHeight, first);
    choice.Collider = first;
    choice.Height = firstHeight;
    // With the rig at 0 and the first ground at -3, a step whose top is at 0.25 is found by the
    // second probe from 0.35 and wins. Ground at -0.04 is taken at once, which spares the second
    // probe on gentle slopes.
    if (!first || firstHeight < rig.y - StepDownTolerance) {
        float stepHeight = 0;
        const engine::Collider* step = nullptr;
        // The first probe's hits must survive for the log, and the second shares the buffer.
        std::array<engine::RaycastHit, GroundHitCapacity> kept;
        std::copy_n(GroundHits().begin(), choice.FirstHits, kept.begin());
        ProbeFrom({at.x, rig.y + StepProbeOriginHeight, at.z}, stepHeight, step);
        std::copy_n(kept.begin(), choice.FirstHits, GroundHits().begin());
        // When both probes find the same floor the margin keeps the first one's answer, and with
        // it the hit list in the log.
        if (step && (!first || stepHeight > firstHeight + StepUpMargin)) {
            choice.Collider = step;
            choice.Height = stepHeight;
            choice.FirstProbeStood = false;
        }
    }
    if (!choice.Collider)
        choice.Height = FallbackGroundY;
    return choice;
}

float Locomotion::GroundHeight()
{
    const GroundChoice choice = ProbeGround();
    LogGround(choice);
    return choice.Height;
}

// Compares with the last logged height, not the last frame's, so a slow climb is still reported:
// after a line at 0.00, 0.03 is silent and 0.06 is logged. Until something has been logged the
// stored height is NaN, and only a collider can trigger the first line.
void Locomotion::LogGround(const GroundChoice& choice)
{
    const bool otherCollider = choice.Collider != _lastLoggedGroundCollider.Get();
    const bool otherHeight =
        !std::isnan(_lastLoggedGroundY) && std::abs(choice.Height - _lastLoggedGroundY) > LoggedHeightChange;
    if (!otherCollider && !otherHeight)
        return;
    using engine::FixedPoint;
    const glm::vec3 rig = Transform().Position();
    engine::Log::Info("[Ground] rig=({},{},{}) chose y={} via={}", FixedPoint(rig.x, 2), FixedPoint(rig.y, 2),
                      FixedPoint(rig.z, 2), FixedPoint(choice.Height, 2),
                      choice.Collider ? PathOf(choice.Collider) : "<fallback>");
    // This also holds for the fallback, where the list shows which hits, if there were some, were
    // passed over.
    if (choice.FirstProbeStood) {
        const std::span<engine::RaycastHit> hits = GroundHits();
        for (int i = 0; i < choice.FirstHits; ++i) {
            const engine::Collider* collider = hits[i].Collider.Get();
            if (!collider)
                continue;
            engine::Log::Info("[Ground]   hit#{} y={} normalY={} self={} {}", i, FixedPoint(hits[i].Point.y, 2),
                              FixedPoint(hits[i].Normal.y, 2),
                              engine::TrueFalse(collider->Transform().IsChildOf(Transform())), PathOf(collider));
        }
    }
    _lastLoggedGroundY = choice.Height;
    _lastLoggedGroundCollider = const_cast<engine::Collider*>(choice.Collider);
}

void Locomotion::JumpAndFall()
{
    const float ground = GroundHeight();
    // A press while movement is locked is dropped, not kept for later, and gravity goes on. A
    // press in mid-air does nothing either, because Step looks at it only when grounded.
    const bool jump = _jump->WasPressedThisFrame() && !MovementLocked;
    const glm::vec3 rig = Transform().Position();
    const float y = _fall.Step(rig.y, ground, jump, JumpSpeed, Gravity, engine::Time::DeltaTime());
    // A standing body gets exactly the ground's height back, so on a level floor the transform is
    // not written each frame.
    if (y != rig.y)
        Transform().SetPosition({rig.x, y, rig.z});
}

} // namespace quamel
