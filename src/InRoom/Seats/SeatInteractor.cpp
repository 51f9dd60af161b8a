/*
 * Lets the user aim the right controller at a seat and ask to sit on it. Each update finds the
 * pointer pose, chooses a seat by ray and then by cone, moves highlight and laser to it, and last
 * reads the trigger, which acts on the `_hovered` seat just stored. A press publishes a request
 * through `InteractEvents`; it does not seat anyone here. The release button goes to the
 * `SitController` instead.
 */
#include "InRoom/Seats/SeatInteractor.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Core/Time.h"
#include "Home/LocalAvatarMirror.h"
#include "InRoom/Events/InteractEventsSync.h"
#include "InRoom/Seats/SitController.h"
#include "InRoom/Seats/SitMarker.h"
#include "Physics/Collider.h"
#include "Physics/Physics.h"
#include "Render/Layers.h"
#include "Render/Material.h"
#include "Render/MeshRenderer.h"
#include "Render/Primitives.h"
#include "Scene/Object.h"
#include "Scene/World.h"
#include "Xr/InputAction.h"

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <limits>

namespace quamel {

namespace {

constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr float DegenerateAimSq = 1e-8F;
constexpr float SamePointMetres = 1e-4F;
constexpr int LaserQueue = 3100;

/// Two angles count as one within a relative millionth, and never less than a few of the smallest floats.
bool SameAngle(float a, float b)
{
    // At 10 degrees the tolerance is 0.00001 degrees, enough to absorb rounding between two seats
    // in the same direction.
    const float tolerance =
        std::max(1e-6F * std::max(std::abs(a), std::abs(b)), std::numeric_limits<float>::denorm_min() * 8);
    return std::abs(a - b) <= tolerance;
}

// The vectors need not be unit length. Rounding can push the cosine slightly past 1, where `acos`
// would give NaN, hence the clamp. A vector of almost no length counts as angle 0.
float AngleBetween(glm::vec3 a, glm::vec3 b)
{
    const float lengths = std::sqrt(glm::dot(a, a) * glm::dot(b, b));
    if (lengths < 1e-15F)
        return 0;
    return glm::degrees(std::acos(std::clamp(glm::dot(a, b) / lengths, -1.0F, 1.0F)));
}

// The collider may sit on a child of the seat, so the marker is searched for up the hierarchy. A
// seat that is not selectable counts as no hit.
SitMarker* SelectableMarkerOf(const engine::RaycastHit& hit)
{
    const engine::Collider* collider = hit.Collider.Get();
    SitMarker* marker = collider ? collider->Object().GetComponentInParent<SitMarker>() : nullptr;
    return marker && marker->IsSelectable() ? marker : nullptr;
}

// A mask of 0 means all layers. Every hit along the ray is examined, so an object in front does
// not block the seat behind it, and the nearest seat is found without relying on the order of the
// hits. With none, `distance` stays infinite.
SitMarker* DirectHit(glm::vec3 origin, glm::vec3 aim, int layerMask, float& distance)
{
    SitMarker* nearest = nullptr;
    distance = Infinity;
    const int mask = layerMask == 0 ? engine::Physics::AllLayers : layerMask;
    for (const engine::RaycastHit& hit : engine::Physics::RaycastAll(origin, aim, SeatInteractor::MaxSelectRange, mask))
        if (SitMarker* marker = SelectableMarkerOf(hit); marker && hit.Distance < distance) {
            nearest = marker;
            distance = hit.Distance;
        }
    return nearest;
}

} // namespace

SeatInteractor::SeatInteractor() = default;
SeatInteractor::~SeatInteractor() = default;

// A seat struck by the ray wins at once with angle 0, even if another lies nearer in the cone. The
// layer mask limits that ray only; the cone looks at the markers in the whole world. When nothing
// is chosen, it returns null and both outputs are infinite.
SitMarker* SeatInteractor::SelectSeatByConeStatic(glm::vec3 origin, glm::vec3 aimDir, int layerMask,
                                                  float& chosenAngleDeg, float& chosenDist)
{
    chosenAngleDeg = Infinity;
    chosenDist = Infinity;
    // An aim shorter than 0.0001 cannot be normalised reliably, so +z stands in for it.
    const glm::vec3 aim = glm::dot(aimDir, aimDir) > DegenerateAimSq ? glm::normalize(aimDir) : glm::vec3(0, 0, 1);

    float hitDistance = Infinity;
    if (SitMarker* hit = DirectHit(origin, aim, layerMask, hitDistance)) {
        chosenAngleDeg = 0;
        chosenDist = hitDistance;
        return hit;
    }

    SitMarker* best = nullptr;
    // Starting at the cone's half-angle makes one comparison do both jobs: a seat must beat the
    // edge first and the best seat after that.
    float bestAngle = ConeHalfAngleDeg;
    float bestDistance = 0;
    for (SitMarker* marker : engine::World::Current().FindAll<SitMarker>()) {
        if (!marker->IsSelectable())
            continue;
        const glm::vec3 toSeat = marker->PickPoint() - origin;
        const float distance = glm::length(toSeat);
        // The minimum range applies to the cone alone; a closer seat can still be chosen by the
        // direct ray.
        if (distance < MinSelectRange || distance > MaxSelectRange)
            continue;
        // The smaller angle wins whatever the distance. Of two seats both 5 degrees off the aim,
        // at 3 m and 2 m, the one at 2 m is taken.
        const float angle = AngleBetween(aim, toSeat);
        // A seat exactly at the cone's edge is outside it; of two at one angle the nearer wins.
        const bool better = SameAngle(angle, bestAngle) ? best && distance < bestDistance : angle < bestAngle;
        if (better) {
            best = marker;
            bestAngle = angle;
            bestDistance = distance;
        }
    }
    if (best) {
        chosenAngleDeg = bestAngle;
        chosenDist = bestDistance;
    }
    return best;
}

// Falls back to all layers when the project has no layer of that name, so that the direct ray can
// still find seats.
int SeatInteractor::DefaultSeatMask()
{
    const int layer = engine::Layers::NameToLayer(SitMarker::SeatLayerName);
    return layer >= 0 ? static_cast<int>(engine::Layers::Bit(layer)) : engine::Physics::AllLayers;
}

// Builds the two input actions and the laser. It must run before `OnEnabled`, which uses the
// actions without a null test.
void SeatInteractor::OnCreated()
{
    using engine::InputAction;
    _trigger = std::make_unique<InputAction>("SeatTrigger", InputAction::Type::Button,
                                             std::vector<std::string>{TriggerBinding});
    _release = std::make_unique<InputAction>("SeatRelease", InputAction::Type::Button,
                                             std::vector<std::string>{ReleaseBinding});

    engine::Object& laser = engine::Primitives::Create(engine::PrimitiveType::Cylinder, LaserName);
    laser.Transform.SetParent(&Transform(), false);
    auto* renderer = laser.GetComponent<engine::MeshRenderer>();
    renderer->CastShadows = engine::ShadowCasting::Off;
    renderer->ReceiveShadows = false;
    _laserMaterial = engine::Primitives::UnlitMaterial(LaserHoverColor);
    _laserMaterial->Name = "QUAMEL_SeatLaser";
    // Blends the laser by its alpha and keeps it out of the depth buffer, so it does not hide what
    // is drawn after it.
    _laserMaterial->SetFloat("_Surface", 1);
    _laserMaterial->SetFloat("_SrcBlend", engine::RenderState::BlendSrcAlpha);
    _laserMaterial->SetFloat("_DstBlend", engine::RenderState::BlendOneMinusSrcAlpha);
    _laserMaterial->SetFloat("_ZWrite", 0);
    // Drawn over whatever stands between the hand and the seat.
    _laserMaterial->SetFloat("_ZTest", engine::RenderState::Always);
    _laserMaterial->SetRenderQueue(LaserQueue);
    renderer->SetMaterial(_laserMaterial);
    // Stays hidden until `PoseLaser` has a seat to point at.
    laser.SetActive(false);
    _laser = &laser;
}

void SeatInteractor::OnEnabled()
{
    _trigger->Enable();
    _release->Enable();
}

// No update runs while disabled, so the laser and the seat highlights have to be put out here or
// they would stay lit.
void SeatInteractor::OnDisabled()
{
    _trigger->Disable();
    _release->Disable();
    HideLaser();
    ClearHighlights();
    _hovered = nullptr;
}

void SeatInteractor::OnDestroyed()
{
    // The laser may already have been destroyed, which the reference reports as null.
    if (engine::Object* laser = _laser.Get())
        engine::Destroy(laser);
    ClearHighlights();
}

void SeatInteractor::OnUpdate()
{
    if (!InteractEvents) {
        if (DiagnosticDue())
            engine::Log::Info("[SeatInteractor:diag] InteractEvents=null (early return).");
        return;
    }
    // Read before the pointer pose is needed, so the user can leave a seat even while the
    // controller's pose cannot be found.
    if (_release->WasPressedThisFrame())
        if (SitController* controller = Controller.Get())
            controller->RequestReleaseLocalSeat();

    if (!FindPointerPose()) {
        _hovered = nullptr;
        HideLaser();
        ClearHighlights();
        if (DiagnosticDue())
            engine::Log::Info("[SeatInteractor:diag] ControllerPointerPose not found yet.");
        // The trigger is still followed without a pose. Otherwise one pressed meanwhile and still
        // held would look like a new press when the pose returns, and would request a seat.
        _triggerHeld = _trigger->IsPressed();
        return;
    }

    const engine::Transform& pose = _pointerPose->Transform;
    const glm::vec3 origin = pose.Position();
    const glm::vec3 aim = pose.Forward();
    float angle = Infinity;
    float distance = Infinity;
    SitMarker* chosen =
        SelectSeatByConeStatic(origin, aim, SeatLayer != 0 ? SeatLayer : DefaultSeatMask(), angle, distance);
    Highlight(chosen);
    // Compared with the last frame's seat, so the line is logged on a change of target and not
    // every frame. The assignment must therefore come after it.
    if (chosen && chosen != _hovered.Get())
        engine::Log::Info("[SeatInteractor] aiming at seat={}", chosen->MarkerId);
    _hovered = chosen;
    if (DiagnosticDue())
        Diagnose(origin, aim, chosen, angle, distance);

    // The laser ends at the seat's pick point, not along the exact aim, so with a seat chosen by
    // cone it bends towards that seat.
    if (chosen)
        PoseLaser(origin, chosen->PickPoint());
    else
        HideLaser();
    ReadTrigger();
}

// Acts only on the change from released to pressed, so sweeping a held trigger over several seats
// sends one request at most. A press that began over no seat is used up, and the trigger must be
// let go first.
void SeatInteractor::ReadTrigger()
{
    const bool pressed = _trigger->IsPressed();
    if (pressed && !_triggerHeld) {
        if (SitMarker* seat = _hovered.Get()) {
            engine::Log::Info("[SeatInteractor:diag] trigger DOWN over seat={} \u2014 emitting sit.request.",
                              seat->MarkerId);
            Emit(InteractEventsSync::SitRequest, seat->MarkerId);
        } else {
            engine::Log::Info("[SeatInteractor:diag] trigger DOWN but no seat under aim (no-op).");
        }
    }
    _triggerHeld = pressed;
}

// Publishes the release of a given seat, whatever is being aimed at. An empty id is ignored.
void SeatInteractor::EmitSitRelease(const std::string& seatId)
{
    if (!InteractEvents || seatId.empty())
        return;
    Emit(InteractEventsSync::SitRelease, seatId);
}

void SeatInteractor::Emit(const char* type, const std::string& seatId)
{
    InteractEventsSync* events = InteractEvents.Get();
    if (!events)
        return;
    // Without a token store, or with an empty user id, the event goes out under the id `self`.
    const std::string userId = TokenStore ? TokenStore->UserID() : std::string();
    events->Publish({type, seatId, userId.empty() ? "self" : userId, 0, ""});
}

// The object's name does not tell which hand it belongs to, so its path decides. The first active
// match is taken, or null if there is none.
engine::Object* SeatInteractor::FindRightPointerPose()
{
    for (engine::Object* object : engine::World::Current().ActiveObjects()) {
        if (object->Name != LocalAvatarMirror::PointerPoseName)
            continue;
        const std::string path = object->Path();
        if (engine::Contains(path, "/RightInteractors/") || engine::Contains(path, "/Right"))
            return object;
    }
    return nullptr;
}

// The walk visits every object of the scene, so it runs seldom, and only while the pose is missing.
bool SeatInteractor::FindPointerPose()
{
    // A pose that still exists but has been switched off does not count, so a new search can find
    // the one now in use.
    if (_pointerPose && _pointerPose->ActiveInHierarchy())
        return true;
    const std::int64_t frame = engine::Time::FrameCount();
    if (frame - _lastPoseSearchFrame < PoseSearchFrames)
        return false;
    // Noted before searching, so a failed search also waits `PoseSearchFrames` before the next.
    _lastPoseSearchFrame = frame;
    _pointerPose = FindRightPointerPose();
    if (engine::Object* pose = _pointerPose.Get()) {
        engine::Log::Info("[SeatInteractor] bound to live ControllerPointerPose at {}", pose->Path());
        return true;
    }
    return false;
}

// `SetHovered` is called only on a change: a seat aimed at for many frames is told once, and one
// that is left is told once. A null `chosen` puts out the highlight of the seats still alive.
void SeatInteractor::Highlight(SitMarker* chosen)
{
    std::erase_if(_highlighted, [chosen](const engine::Ref<SitMarker>& marker) {
        SitMarker* live = marker.Get();
        if (live == chosen)
            return false;
        if (live)
            live->SetHovered(false);
        return true;
    });
    if (chosen && std::ranges::none_of(_highlighted, [chosen](const auto& marker) { return marker == chosen; })) {
        chosen->SetHovered(true);
        _highlighted.emplace_back(chosen);
    }
}

// Seats destroyed since they were highlighted yield null and are skipped.
void SeatInteractor::ClearHighlights()
{
    for (const engine::Ref<SitMarker>& marker : _highlighted)
        if (SitMarker* live = marker.Get())
            live->SetHovered(false);
    _highlighted.clear();
}

void SeatInteractor::PoseLaser(glm::vec3 from, glm::vec3 to)
{
    engine::Object* laser = _laser.Get();
    if (!laser)
        return;
    const glm::vec3 gap = to - from;
    const float length = glm::length(gap);
    // Hides the laser when both ends nearly meet, since dividing `gap` by its length would give no
    // usable direction.
    if (length < SamePointMetres) {
        laser->SetActive(false);
        return;
    }
    // The unit cylinder stands 2 tall along y.
    laser->Transform.SetPositionAndRotation((from + to) * 0.5F, glm::rotation(glm::vec3(0, 1, 0), gap / length));
    // Half the length as y scale makes the cylinder span the gap. From (0, 1, 0) to (0, 1, 4) the
    // length is 4, the centre (0, 1, 2) and the y scale 2, and 2 × 2 = 4.
    laser->Transform.SetLocalScale({LaserRadius * 2, length * 0.5F, LaserRadius * 2});
    laser->SetActive(true);
}

void SeatInteractor::HideLaser()
{
    if (engine::Object* laser = _laser.Get())
        laser->SetActive(false);
}

// A true answer uses up the turn, so ask only when ready to log. The first call with `DebugLog` on
// answers true at once; later ones are spaced by `DiagnosticFrames`.
bool SeatInteractor::DiagnosticDue()
{
    if (!DebugLog)
        return false;
    if (!_diagnosticSnapshotDone) {
        _diagnosticSnapshotDone = true;
        return true;
    }
    const std::int64_t frame = engine::Time::FrameCount();
    if (frame - _lastDiagnosticFrame < DiagnosticFrames)
        return false;
    _lastDiagnosticFrame = frame;
    return true;
}

void SeatInteractor::Diagnose(glm::vec3 origin, glm::vec3 aim, const SitMarker* chosen, float angle, float distance)
{
    using engine::FixedPoint;
    // The seat count includes markers that cannot be selected, which helps tell a scene without
    // seats from one whose seats are all taken or out of reach.
    const std::string ray =
        fmt::format("origin=({},{},{}) fwd=({},{},{}) seatLayer={} scene_seats={}", FixedPoint(origin.x, 2),
                    FixedPoint(origin.y, 2), FixedPoint(origin.z, 2), FixedPoint(aim.x, 2), FixedPoint(aim.y, 2),
                    FixedPoint(aim.z, 2), engine::Layers::NameToLayer(SitMarker::SeatLayerName),
                    engine::World::Current().FindAll<SitMarker>().size());
    // Angle and distance are printed only with a chosen seat, as they are infinite otherwise.
    if (chosen)
        engine::Log::Info("[SeatInteractor:diag] {} CONE-CHOSE seat={} angle={}deg dist={} (cone<={}deg)", ray,
                          chosen->MarkerId, FixedPoint(angle, 1), FixedPoint(distance, 2),
                          FixedPoint(ConeHalfAngleDeg, 0));
    else
        engine::Log::Info("[SeatInteractor:diag] {} MISS (no vacant seat within {}deg cone)", ray,
                          FixedPoint(ConeHalfAngleDeg, 0));
}

} // namespace quamel
