"""The stand-in's WebRTC set-up, on aiortc: loopback only, no STUN or TURN server, and data-channel messages as
large as the client's offer allows.

Importing this module makes every ICE agent of the process gather on 127.0.0.1 alone; an agent left to itself
would take every interface's address and, without `iceServers=[]`, ask a public STUN server. It also makes a
received voice wait for one packet after it rather than four.
"""

from __future__ import annotations

import aioice.ice
from aiortc import RTCConfiguration, RTCIceCandidate, RTCPeerConnection, rtcrtpreceiver
from aiortc.jitterbuffer import JitterBuffer
from aiortc.rtcsctptransport import RTCSctpCapabilities, RTCSctpTransport
from aiortc.sdp import candidate_from_sdp

LOOPBACK = "127.0.0.1"
# The client's largest frame is 65,538 bytes, past the usual 65,536; it offers this much and so do we.
MAX_MESSAGE_SIZE = 262_144
# A voice waits in aiortc's jitter buffer until four later packets have come, 80 ms that a conversation cannot spare
# on loopback; one is enough to put a packet that came out of order back in its place.
AUDIO_PREFETCH = 1


def _loopback_addresses(use_ipv4: bool, use_ipv6: bool) -> list[str]:
    return [LOOPBACK] if use_ipv4 else []


def _sctp_capabilities(cls) -> RTCSctpCapabilities:
    return RTCSctpCapabilities(maxMessageSize=MAX_MESSAGE_SIZE)


def _jitter_buffer(capacity: int, prefetch: int = 0, is_video: bool = False) -> JitterBuffer:
    return JitterBuffer(capacity, prefetch if is_video else min(prefetch, AUDIO_PREFETCH), is_video)


aioice.ice.get_host_addresses = _loopback_addresses
RTCSctpTransport.getCapabilities = classmethod(_sctp_capabilities)
rtcrtpreceiver.JitterBuffer = _jitter_buffer


def peer_connection() -> RTCPeerConnection:
    return RTCPeerConnection(RTCConfiguration(iceServers=[]))


def candidate(line: str, sdp_mid: str | None, sdp_mline_index: int | None) -> RTCIceCandidate:
    """A candidate from its SDP line, with or without "a=" and "candidate:" in front. Raises ValueError."""
    text = line.strip()
    for prefix in ("a=", "candidate:"):
        if text.startswith(prefix):
            text = text[len(prefix) :]
    try:
        parsed = candidate_from_sdp(text)
    except (IndexError, ValueError) as error:
        raise ValueError(f"not a candidate line: {error}") from None
    parsed.sdpMid = sdp_mid
    parsed.sdpMLineIndex = sdp_mline_index
    return parsed
