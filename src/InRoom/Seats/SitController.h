#pragma once

#include "Auth/TokenStore.h"
#include "Core/Lifetime.h"
#include "Core/Task.h"
#include "InRoom/Events/InteractEventsSync.h"
#include "Scene/Component.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace quamel {

class Locomotion;
class RoomStateSync;
class SeatInteractor;
class SitMarker;
struct RoomState;

/// On the room session's object: seats the user where the host's room state says, and nowhere else. On every state
/// it repaints the seats whose occupant changed; when the state seats the local user it moves the rig onto that
/// seat facing the seat's way and locks walking, and when it no longer does it unlocks walking where the user
/// stands. A "sit.denied" from the host makes the refused seat pulse.
///
/// The wiring sets `RoomState`, `InteractEvents` and `TokenStore` before this starts, since it subscribes once, at
/// start (the subscriptions end with it); the scene sets the rest. Main thread only.
class SitController : public engine::Component {
public:
    static constexpr float PulseScale = 1.08F;
    static constexpr double PulseHalfSeconds = 0.075;
    static constexpr int PulseCount = 3;

    engine::Ref<RoomStateSync> RoomState;
    engine::Ref<InteractEventsSync> InteractEvents;
    std::shared_ptr<quamel::TokenStore> TokenStore;
    /// The rig's locomotion, locked while seated; the rig root's own when unset.
    engine::Ref<quamel::Locomotion> Locomotion;
    /// The rig root, moved onto a seat.
    engine::Ref<engine::Object> RigRoot;
    engine::Ref<SeatInteractor> Interactor;

    bool IsLocalSeated() const { return !_localSeatId.empty(); }
    const std::string& LocalSeatId() const { return _localSeatId; }
    /// Asks the host to free the local seat; nothing while not seated.
    void RequestReleaseLocalSeat();

    /// Applies one room state from the host.
    void ApplyState(const quamel::RoomState& state);
    void OnInteractEvent(const InteractEventsSync::Event& event);
    /// Paints a marker built after room states arrived with the occupancy they gave its seat.
    void PaintLateMarker(SitMarker& marker);

    /// The first active marker of that exact id.
    static SitMarker* FindMarker(std::string_view seatId);

protected:
    void OnStart() override;

private:
    void Repaint(const std::string& seatId, const std::string& occupant, bool byLocal);
    void Paint(SitMarker& marker, const std::string& occupant, bool byLocal);
    void TeleportToSeat(const std::string& seatId);
    void SetLocked(bool locked);
    std::string LocalUserId() const;
    engine::Task<> DenialPulse(engine::Ref<SitMarker> seat);

    std::string _localSeatId;
    /// Seat id to the occupant's peer id, as of the last state; "" for a seat listed without a peer.
    std::map<std::string, std::string, std::less<>> _occupancy;
};

} // namespace quamel
