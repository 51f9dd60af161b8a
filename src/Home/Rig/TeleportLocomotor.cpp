/*
 * Turns the stick's forward value into a teleport gesture: above one threshold a ballistic arc is
 * rebuilt on each call, and falling below a lower one hands back the point it struck.
 * `UpdateTeleport` drives everything, with `BuildArc` stepping the flight by raycasts,
 * `EnsureVisuals` making the line and reticle, and `Show` and `Hide` switching them. What ties the
 * calls together is `_engaged` and `_hasValidTarget`; `_target` counts only while the latter is
 * true.
 */
#include "Home/Rig/TeleportLocomotor.h"

#include "Home/Rig/CameraRules.h"
#include "Home/Rig/RigTurn.h"
#include "Physics/Collider.h"
#include "Physics/Physics.h"
#include "Render/Camera.h"
#include "Render/LineRenderer.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Render/Shader.h"
#include "Scene/Object.h"
#include "Scene/World.h"

namespace quamel {

namespace {

constexpr std::size_t ArcCapacity = 64;
constexpr float FlatEpsilon = 1e-5F;
constexpr float ShortestSegment = 1e-4F;
constexpr float ArcWidth = 0.025F;
constexpr int ArcQueue = 3100;
constexpr float ReticleLift = 0.01F;
constexpr glm::vec3 ReticleScale{0.3F, 0.3F, 1};

// Vectors no longer than `FlatEpsilon` become zero instead of being divided by a length near zero.
glm::vec3 NormalisedOrZero(glm::vec3 v)
{
    const float length = glm::length(v);
    return length > FlatEpsilon ? v / length : glm::vec3(0);
}

/// Unlit, alpha-blended over what is drawn, writing no depth: the arc and the reticle must not hide each other.
std::shared_ptr<engine::Material> TranslucentUnlit(glm::vec4 colour, const char* name)
{
    auto material = engine::Primitives::UnlitMaterial(colour);
    material->Name = name;
    material->SetFloat("_Surface", 1);
    material->SetFloat("_SrcBlend", engine::RenderState::BlendSrcAlpha);
    material->SetFloat("_DstBlend", engine::RenderState::BlendOneMinusSrcAlpha);
    material->SetFloat("_ZWrite", 0);
    material->SetRenderQueue(ArcQueue);
    return material;
}

} // namespace

TeleportLocomotor::TeleportLocomotor(engine::Transform& rig)
    : _rig(&rig)
{
    // An arc is the origin plus at most 37 samples (0.04 s to about 1.48 s), 38 points in all, so
    // rebuilding it never has to reallocate.
    _arcPoints.reserve(ArcCapacity);
}

void TeleportLocomotor::SetControllerPose(engine::Transform* pose)
{
    _controllerPose = pose;
}

bool TeleportLocomotor::UpdateTeleport(float stickY, glm::vec3& destination)
{
    destination = glm::vec3(0);
    glm::vec3 origin;
    glm::vec3 direction;
    if (const engine::Transform* pose = _controllerPose.Get()) {
        origin = pose->Position();
        direction = pose->Forward();
    } else if (const engine::Camera* camera = engine::Camera::Main()) {
        origin = camera->Transform().Position();
        // Looking straight up or down leaves almost no horizontal part; the direction is then zero
        // and the arc simply drops from the head.
        direction = NormalisedOrZero(RigTurn::Flat(camera->Transform().Forward()));
    } else {
        return false;
    }

    // Two thresholds keep a wavering thumb from flickering the gesture: 0.7 engages, 0.5
    // afterwards keeps the arc, and 0.2 releases it. Both comparisons are strict, so exactly 0.3
    // still holds.
    if (stickY > StickEngage) {
        _engaged = true;
        BuildArc(origin, direction);
        Show();
        return false;
    }
    if (_engaged && stickY < StickRelease) {
        _engaged = false;
        // Read before the flag is cleared below; a release over no valid target still ends the
        // gesture but reports false.
        const bool teleport = _hasValidTarget;
        if (teleport)
            destination = _target;
        _hasValidTarget = false;
        Hide();
        return teleport;
    }
    // Between the thresholds the last arc stays as it was, so that the hand may wander while the thumb eases off.
    if (_engaged)
        return false;
    Hide();
    return false;
}

// Clearing `_engaged` matters as much as hiding: otherwise the next low stick value would count as
// a release. A stick still held above `StickEngage` engages again on the next update.
void TeleportLocomotor::ForceHide()
{
    _engaged = false;
    _hasValidTarget = false;
    Hide();
}

// A null collider, or a rig that is gone, counts as not the user's own, so the hit then stops the
// arc.
bool TeleportLocomotor::IsOwnCollider(const engine::Collider* collider) const
{
    const engine::Transform* rig = _rig.Get();
    return collider && rig && collider->Transform().IsChildOf(*rig);
}

void TeleportLocomotor::BuildArc(glm::vec3 origin, glm::vec3 direction)
{
    EnsureVisuals();
    const glm::vec3 velocity = NormalisedOrZero(direction) * LaunchSpeed;
    _arcPoints.clear();
    _arcPoints.push_back(origin);
    // Reset first, so that an arc that strikes nothing, or only something too steep, ends without
    // a target. `_target` keeps its old value then.
    _hasValidTarget = false;

    glm::vec3 previous = origin;
    // Accumulated as it is stepped, so that the last sample falls just short of the longest flight.
    for (float t = StepTime; t <= MaxFlightTime; t += StepTime) {
        const glm::vec3 point = origin + velocity * t - glm::vec3(0, 0.5F * Gravity * t * t, 0);
        const glm::vec3 segment = point - previous;
        const float length = glm::length(segment);
        // Near the top of a steep throw two samples can almost coincide, and dividing by such a
        // length would give the raycast a useless direction.
        if (length <= ShortestSegment) {
            previous = point;
            continue;
        }
        engine::RaycastHit hit;
        if (engine::Physics::Raycast(previous, segment / length, length, engine::Physics::AllLayers, hit,
                                     engine::QueryTriggers::Ignore)) {
            // The user's own hands and body are looked through.
            if (!IsOwnCollider(hit.Collider.Get())) {
                // 0.7 allows slopes up to about 45 degrees. Anything steeper, such as a wall,
                // still ends the arc there, but in the invalid colour.
                if (hit.Normal.y >= WalkableUpDot) {
                    _hasValidTarget = true;
                    _target = hit.Point;
                    _targetNormal = hit.Normal;
                }
                _arcPoints.push_back(hit.Point);
                break;
            }
        } else {
            _arcPoints.push_back(point);
        }
        previous = point;
    }

    if (engine::LineRenderer* line = _arc.Get()) {
        line->Positions.assign(_arcPoints.begin(), _arcPoints.end());
        const glm::vec4 colour = _hasValidTarget ? ValidColour : InvalidColour;
        line->StartColor = colour;
        line->EndColor = colour;
    }
    if (engine::Object* reticle = _reticle.Get()) {
        reticle->SetActive(_hasValidTarget);
        // Lifted one centimetre along the normal so that the quad does not flicker against the
        // surface it lies on.
        if (_hasValidTarget)
            reticle->Transform.SetPositionAndRotation(_target + _targetNormal * ReticleLift,
                                                      engine::Rotation::LookRotation(-_targetNormal, {0, 1, 0}));
    }
}

void TeleportLocomotor::EnsureVisuals()
{
    engine::Transform* rig = _rig.Get();
    // Each visual is checked by itself below, so one that is missing is made without making the
    // other twice.
    if (!rig || (_arc && _reticle))
        return;
    if (!_arc) {
        engine::Object& arc = rig->Owner().World().Create(ArcName, rig);
        arc.SetLayer(NoMirrorLayer);
        auto& line = arc.AddComponent<engine::LineRenderer>();
        // The arc's points are world positions, although the object hangs under the rig.
        line.UseWorldSpace = true;
        line.StartWidth = ArcWidth;
        line.EndWidth = ArcWidth;
        _arcMaterial = TranslucentUnlit(glm::vec4(1), "TeleportArcMat");
        line.SetMaterial(_arcMaterial);
        line.SetEnabled(false);
        _arc = &line;
    }
    if (!_reticle) {
        engine::Object& reticle = engine::Primitives::Create(engine::PrimitiveType::Quad, ReticleName);
        reticle.Transform.SetParent(rig, true);
        reticle.Transform.SetLocalScale(ReticleScale);
        reticle.SetLayer(NoMirrorLayer);
        _reticleMaterial = TranslucentUnlit(ReticleColour, "TeleportReticleMat");
        _reticleMaterial->SetFloat("_ZTest", engine::RenderState::LessEqual);
        _reticleMaterial->SetFloat("_Cull", engine::RenderState::CullOff);
        reticle.GetComponent<engine::MeshRenderer>()->SetMaterial(_reticleMaterial);
        reticle.SetActive(false);
        _reticle = &reticle;
    }
}

// Leaves the reticle alone, because `BuildArc` has already set it according to whether there is a
// target.
void TeleportLocomotor::Show()
{
    if (engine::LineRenderer* line = _arc.Get())
        line->SetEnabled(true);
}

void TeleportLocomotor::Hide()
{
    if (engine::LineRenderer* line = _arc.Get())
        line->SetEnabled(false);
    if (engine::Object* reticle = _reticle.Get())
        reticle->SetActive(false);
}

} // namespace quamel
