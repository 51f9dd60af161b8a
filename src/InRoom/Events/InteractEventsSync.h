#pragma once

#include "Core/Bytes.h"
#include "Core/Event.h"
#include "Core/Json.h"
#include "Core/Lifetime.h"
#include "Scene/Component.h"

#include <cstdint>
#include <string>

namespace quamel {

class QuamelChannel;

/// Short interaction events between the headset and the host, such as asking for a seat, giving it up and hearing
/// that a request was refused. `Publish` sends an event and raises it here too, so that local listeners see their
/// own requests; while the channel is closed an event is neither sent nor raised. Every received event is raised,
/// whatever its type. Main thread only.
///
/// On the wire an event is a packet frame of kind 3 holding the `Event` as JSON.
class InteractEventsSync : public engine::Component {
public:
    static constexpr std::uint8_t KindInteract = 3;

    /// Types of events: the first two go to the host, the third comes from it. A seat is granted through the room
    /// state, never by an event.
    static constexpr const char* SitRequest = "sit.request";
    static constexpr const char* SitRelease = "sit.release";
    static constexpr const char* SitDenied = "sit.denied";

    struct Event {
        std::string type;
        /// The seat's id, for the seat events.
        std::string id;
        /// Who acts: for the local user's requests the user id, or "self" while it is empty.
        std::string actor;
        /// Unix milliseconds; `Publish` sets it.
        std::int64_t ts_unix_ms = 0;
        std::string extra;
        ENGINE_RECORD(Event, type, id, actor, ts_unix_ms, extra)
    };

    engine::Ref<QuamelChannel> Channel;
    engine::Event<const Event&> OnEvent;

    void Publish(Event event);

    /// One received packet, head included.
    void OnIncoming(engine::ByteView packet);
};

} // namespace quamel
