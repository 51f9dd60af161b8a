/*
 * Turns connection states and track kinds into fixed strings, which callers must not free.
 */
#include "Rtc/RtcTypes.h"

namespace engine {

const char* Name(PeerConnectionState state)
{
    switch (state) {
    case PeerConnectionState::New:
        return "New";
    case PeerConnectionState::Connecting:
        return "Connecting";
    case PeerConnectionState::Connected:
        return "Connected";
    case PeerConnectionState::Disconnected:
        return "Disconnected";
    case PeerConnectionState::Failed:
        return "Failed";
    case PeerConnectionState::Closed:
        return "Closed";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "Unknown";
}

const char* Name(TrackKind kind)
{
    // Any kind other than `Audio` reads as "video".
    return kind == TrackKind::Audio ? "audio" : "video";
}

} // namespace engine
