"""The stand-in's WebRTC set-up, on aiortc: loopback only, no STUN or TURN server, and data-channel messages as
large as the client's offer allows.

Importing this module makes every ICE agent of the process gather on 127.0.0.1 alone; an agent left to itself
would take every interface's address and, without `iceServers=[]`, ask a public STUN server.
"""

from __future__ import annotations

import aioice.ice
from aiortc import RTCConfiguration, RTCIceCandidate, RTCPeerConnection
from aiortc.rtcsctptransport import RTCSctpCapabilities, RTCSctpTransport
from aiortc.sdp import candidate_from_sdp

LOOPBACK = "127.0.0.1"
# The client's largest frame is 65,538 bytes, past the usual 65,536; it offers this much and so do we.
MAX_MESSAGE_SIZE = 262_144


def _loopback_addresses(use_ipv4: bool, use_ipv6: bool) -> list[str]:
    return [LOOPBACK] if use_ipv4 else []


def _sctp_capabilities(cls) -> RTCSctpCapabilities:
    return RTCSctpCapabilities(maxMessageSize=MAX_MESSAGE_SIZE)


aioice.ice.get_host_addresses = _loopback_addresses
RTCSctpTransport.getCapabilities = classmethod(_sctp_capabilities)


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
