#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace engine {

/// One STUN or TURN server, as a signaling service hands it out. `Urls` are "stun:host:port" or
/// "turn:host:port?transport=udp" (also "turns:"); the username and credential are a TURN password login.
struct IceServer {
    std::vector<std::string> Urls;
    std::string Username;
    std::string Credential;
};

struct RtcConfiguration {
    std::vector<IceServer> IceServers;
    /// Where candidates are gathered: one address only when set. Empty takes the running context's
    /// `ContextConfig::IceAddress`; while an address is in force, STUN and TURN servers are not asked, since their
    /// candidates would lie elsewhere.
    std::string IceAddress;
    /// A connection on which nothing has arrived for this long is failed: a peer that vanished would otherwise go
    /// unnoticed for most of a minute.
    double SilenceTimeoutSeconds = 15;
};

enum class SdpType { Offer, Answer };

struct SessionDescription {
    SdpType Type = SdpType::Offer;
    std::string Sdp;
};

/// A trickled candidate. `SdpMid` is the media id of the m-line that `SdpMLineIndex` counts to.
struct IceCandidate {
    std::string Candidate;
    std::string SdpMid;
    int SdpMLineIndex = 0;
};

enum class PeerConnectionState { New, Connecting, Connected, Disconnected, Failed, Closed };
/// "New", "Connecting", "Connected", "Disconnected", "Failed" or "Closed".
const char* Name(PeerConnectionState state);

enum class TrackKind { Audio, Video };
/// "audio" or "video".
const char* Name(TrackKind kind);

enum class TransceiverDirection { SendRecv, SendOnly, RecvOnly, Inactive };

/// How a data channel delivers. A channel is pre-negotiated: both peers create it with the same `Id`, and no
/// in-band announcement is sent.
struct DataChannelInit {
    int Id = 0;
    bool Ordered = true;
    /// None is reliable; 0 sends each message once.
    std::optional<int> MaxRetransmits;
};

/// The failure of an offer, a description or a channel operation; `what()` is the stack's own message.
class RtcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace engine
