#pragma once

#include "Scene/Component.h"

#include <string>

namespace quamel {

/// On a seat's node: the seat that a world's manifest declares, shown as a small spinning diamond above it while
/// the seat is vacant, which the user aims at to ask the host for the seat.
class SitMarker : public engine::Component {
public:
    /// The seat's id: the manifest element's id, the key in sit events and in the room state's seats.
    std::string MarkerId;
    /// Degrees: the yaw that a seated user faces.
    float SeatYaw = 0;
    /// Metres: how near the desktop preview's sit key must be.
    float InteractRadius = 1.2F;
};

} // namespace quamel
