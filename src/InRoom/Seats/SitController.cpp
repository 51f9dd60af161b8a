/*
 * Turns each room state into a map from seat to peer, compares it with the map kept from the
 * previous state, repaints the seats that differ, and moves or unlocks the rig only when the local
 * user's seat id changes. Asking to stand up merely sends a message; the walking lock stays until
 * a later state no longer seats the user. Markers are looked up by id at each use, so a seat may
 * be built after its occupancy is known and fetch its paint through `PaintLateMarker`.
 */
#include "InRoom/Seats/SitController.h"

#include "Core/Log.h"
#include "Core/Text.h"
#include "Home/Rig/Locomotion.h"
#include "InRoom/Presence/RoomCast.h"
#include "InRoom/Seats/SeatInteractor.h"
#include "InRoom/Seats/SitMarker.h"
#include "InRoom/Session/RoomStateSync.h"
#include "Render/Camera.h"
#include "Scene/Object.h"
#include "Scene/World.h"

#include <vector>

namespace quamel {

namespace {

constexpr std::size_t ShortPeerIdLength = 8;

// Entries without a seat id are dropped, and when two peers name one seat the later entry wins:
// (s1, a) then (s1, b) gives s1 to b.
std::map<std::string, std::string, std::less<>> OccupancyOf(const RoomState& state)
{
    std::map<std::string, std::string, std::less<>> occupancy;
    for (const PeerSeat& seat : state.peer_seats)
        if (!seat.seat_id.empty())
            occupancy[seat.seat_id] = seat.peer_id;
    return occupancy;
}

// Null means the seat is not listed, which differs from a listed seat with an empty peer. The
// pointer refers into the map, so it must not outlive a change to that entry.
const std::string* Find(const std::map<std::string, std::string, std::less<>>& occupancy, const std::string& seat)
{
    const auto found = occupancy.find(seat);
    return found == occupancy.end() ? nullptr : &found->second;
}

/// The head, when there is one apart from the rig itself.
const engine::Transform* HeadOf(const engine::Transform& rig)
{
    const engine::Camera* main = engine::Camera::Main();
    // A camera on the rig root itself has no offset or turn of its own to compensate for, so it
    // counts as no head.
    return main && &main->Transform() != &rig ? &main->Transform() : nullptr;
}

} // namespace

void SitController::OnStart()
{
    if (!Locomotion)
        if (engine::Object* rig = RigRoot.Get())
            Locomotion = rig->GetComponent<quamel::Locomotion>();
    if (RoomStateSync* room = RoomState.Get())
        room->OnStateChanged.Subscribe(this, [this](const quamel::RoomState& state) { ApplyState(state); });
    if (InteractEventsSync* events = InteractEvents.Get())
        events->OnEvent.Subscribe(this, [this](const InteractEventsSync::Event& event) { OnInteractEvent(event); });
}

void SitController::RequestReleaseLocalSeat()
{
    // `_localSeatId` is left as it is here; `ApplyState` clears it once the host has freed the
    // seat.
    if (SeatInteractor* interactor = Interactor.Get(); interactor && IsLocalSeated())
        interactor->EmitSitRelease(_localSeatId);
}

std::string SitController::LocalUserId() const
{
    return RoomCast::NormalizePeerToUserId(TokenStore ? TokenStore->UserID() : std::string());
}

void SitController::ApplyState(const quamel::RoomState& state)
{
    auto occupancy = OccupancyOf(state);
    const std::string me = LocalUserId();

    // The union of old and new seats: a seat that dropped out of the state must be visited too, or
    // it would keep its last occupant's paint.
    std::vector<std::string> seats;
    for (const auto& [seat, occupant] : _occupancy)
        seats.push_back(seat);
    // The check keeps a seat found in both maps from being visited twice.
    for (const auto& [seat, occupant] : occupancy)
        if (!_occupancy.contains(seat))
            seats.push_back(seat);

    // If a state lists the user on two seats, the last one visited wins. Newly listed seats come
    // after known ones, so a user known on "b" and now also listed on a new "a" ends up on "a".
    std::string localSeat;
    for (const std::string& seat : seats) {
        const std::string* before = Find(_occupancy, seat);
        const std::string* now = Find(occupancy, seat);
        const std::string occupant = now ? *now : std::string();
        // Without a token store `me` comes from an empty string, as does the id of a seat listed
        // without a peer; the test for empty keeps the two from matching.
        const bool mine = !me.empty() && RoomCast::NormalizePeerToUserId(occupant) == me;
        if (mine)
            localSeat = seat;
        // The second half catches a seat that becomes listed, or unlisted, with an empty peer:
        // both names are "" then and compare equal.
        if ((before ? *before : std::string()) != occupant || (before == nullptr) != (now == nullptr))
            Repaint(seat, occupant, mine);
    }
    // Replaced only after the loop, which reads both maps, and before the early return below, so
    // that the next state is compared with this one.
    _occupancy = std::move(occupancy);

    // A state that leaves the user on the same seat must not move the rig again.
    if (localSeat == _localSeatId)
        return;
    // Read before `_localSeatId` changes, since `IsLocalSeated` looks at that field.
    const bool wasSeated = IsLocalSeated();
    _localSeatId = localSeat;
    if (localSeat.empty()) {
        SetLocked(false);
        return;
    }
    TeleportToSeat(localSeat);
    // Going straight from one seat to another moves the rig again, but the lock is already on.
    if (!wasSeated)
        SetLocked(true);
}

void SitController::SetLocked(bool locked)
{
    if (quamel::Locomotion* locomotion = Locomotion.Get())
        locomotion->MovementLocked = locked;
}

void SitController::OnInteractEvent(const InteractEventsSync::Event& event)
{
    if (event.type != InteractEventsSync::SitDenied)
        return;
    SitMarker* marker = FindMarker(event.id);
    if (!marker) {
        engine::Log::Info("[SitController] sit.denied for a seat this world does not have ({} bytes of id)",
                          event.id.size());
        return;
    }
    engine::Log::Info("[SitController] sit.denied for seat={}; pulsing it.", marker->MarkerId);
    StartRoutine(DenialPulse(marker));
}

// The whole seat node pulses, diamond and all, so that a taken seat, whose diamond is hidden, still shows it.
engine::Task<> SitController::DenialPulse(engine::Ref<SitMarker> seat)
{
    if (!seat)
        co_return;
    const glm::vec3 base = seat->Transform().LocalScale();
    // Three pulses, each 0.075 s enlarged and 0.075 s at the base scale, take 0.45 s of waiting in
    // all.
    for (int pulse = 0; pulse < PulseCount; ++pulse) {
        seat->Transform().SetLocalScale(base * PulseScale);
        co_await engine::Wait::Seconds(PulseHalfSeconds);
        // The seat may be destroyed during a wait, so the reference is tested after each one
        // before it is used.
        if (!seat)
            co_return;
        seat->Transform().SetLocalScale(base);
        co_await engine::Wait::Seconds(PulseHalfSeconds);
        if (!seat)
            co_return;
    }
    seat->Transform().SetLocalScale(base);
}

void SitController::PaintLateMarker(SitMarker& marker)
{
    // A seat the last state did not list keeps the vacant look that `BuildVisuals` gave it.
    const std::string* occupant = Find(_occupancy, marker.MarkerId);
    if (!occupant)
        return;
    const std::string me = LocalUserId();
    Paint(marker, *occupant, !me.empty() && RoomCast::NormalizePeerToUserId(*occupant) == me);
}

void SitController::Repaint(const std::string& seatId, const std::string& occupant, bool byLocal)
{
    // A seat without a marker is skipped; its occupant stays in `_occupancy` for a marker built
    // later.
    if (SitMarker* marker = FindMarker(seatId))
        Paint(*marker, occupant, byLocal);
}

void SitController::Paint(SitMarker& marker, const std::string& occupant, bool byLocal)
{
    std::string name;
    if (!occupant.empty()) {
        const RoomCast* cast = engine::World::Current().FindFirst<RoomCast>();
        name = cast ? cast->NameFor(occupant) : std::string();
        // The marker reads an empty name as vacant, so an occupied seat needs some text: with no
        // known name, peer "abcdefghijk" shows as "abcdefgh".
        if (name.empty())
            name = occupant.substr(0, ShortPeerIdLength);
    }
    marker.SetOccupancy(name, byLocal);
}

SitMarker* SitController::FindMarker(std::string_view seatId)
{
    for (SitMarker* marker : engine::World::Current().FindAll<SitMarker>())
        if (marker->MarkerId == seatId)
            return marker;
    return nullptr;
}

void SitController::TeleportToSeat(const std::string& seatId)
{
    const SitMarker* marker = FindMarker(seatId);
    engine::Transform* rig = RigRoot ? &RigRoot->Transform : nullptr;
    if (!marker || !rig)
        return;
    const glm::vec3 seat = marker->Transform().Position();
    const engine::Transform* head = HeadOf(*rig);
    // The head's yaw within the rig, which the rig's own turn must make up for.
    const float headYaw = head ? engine::Rotation::YawOf(rig->InverseTransformDirection(head->Forward())) : 0;
    // With a seat yaw of 90 and the head turned 30 within the rig, the rig turns to 60 and the
    // head faces 90. This comes before the offset is measured, because turning the rig swings the
    // head around it.
    rig->SetRotation(engine::Rotation::Yaw(marker->SeatYaw - headYaw));
    glm::vec3 offset(0);
    if (head)
        offset = {head->Position().x - rig->Position().x, 0, head->Position().z - rig->Position().z};
    // Puts the head, not the rig's origin, over the seat: with the head 0.3 m from the rig along x
    // and the seat at x = 2, the rig goes to 1.7. The height is the seat's own, so the head keeps
    // its height above the floor.
    rig->SetPosition({seat.x - offset.x, seat.y, seat.z - offset.z});
    engine::Log::Info("[SitController] teleport to seat={}: rig.pos={} (target cam pos={}, cam-rig XZ offset={}) "
                      "rig.yaw={} (target yaw={}, camLocalYaw={})",
                      seatId, engine::FormatVector(rig->Position()), engine::FormatVector(seat),
                      engine::FormatVector(offset), engine::FixedPoint(engine::Rotation::YawOf(rig->Forward()), 1),
                      engine::FixedPoint(marker->SeatYaw, 1), engine::FixedPoint(headYaw, 1));
}

} // namespace quamel
