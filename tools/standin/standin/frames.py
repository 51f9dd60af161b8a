"""The two frames of the data channels, as the client reads and writes them.

A packet is a kind byte, a 16-bit little-endian payload length and the payload, as a rule compact UTF-8 JSON.
A chunk of a file transfer is a kind byte, a 16-bit length of what follows it, a 16-bit header length, the JSON
header and then the file's raw bytes.
"""

from __future__ import annotations

import json
import struct

MAX_FIELD = 0xFFFF


def compact_json(value) -> bytes:
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False).encode("utf-8")


def packet(kind: int, payload: bytes = b"") -> bytes:
    if len(payload) > MAX_FIELD:
        raise ValueError(f"a payload of {len(payload)} bytes does not fit a packet")
    return bytes([kind]) + struct.pack("<H", len(payload)) + payload


def read_packet(data: bytes) -> tuple[int, bytes] | None:
    """The kind and the payload; none for a packet shorter than its length says. Bytes after it are ignored."""
    if len(data) < 3:
        return None
    (length,) = struct.unpack_from("<H", data, 1)
    if len(data) < 3 + length:
        return None
    return data[0], data[3 : 3 + length]


def chunk(kind: int, header: dict, raw: bytes) -> bytes:
    encoded = compact_json(header)
    rest = 2 + len(encoded) + len(raw)
    if rest > MAX_FIELD:
        raise ValueError(f"a chunk of {len(raw)} bytes with its header does not fit a frame")
    return bytes([kind]) + struct.pack("<HH", rest, len(encoded)) + encoded + raw


def read_chunk(data: bytes) -> tuple[int, dict, bytes] | None:
    if len(data) < 5:
        return None
    rest, header_length = struct.unpack_from("<HH", data, 1)
    if rest < 2 or len(data) < rest + 3 or 2 + header_length > rest:
        return None
    try:
        header = json.loads(data[5 : 5 + header_length].decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError):
        return None
    return data[0], header, data[5 + header_length : 3 + rest]


def peer_prefixed(kind: int, peer_id: str, body: bytes) -> bytes:
    """A packet whose 16-bit length counts only the sender's peer id; the body runs to the end of the packet."""
    sender = peer_id.encode("utf-8")
    if len(sender) > MAX_FIELD:
        raise ValueError("a peer id that long does not fit a packet")
    return bytes([kind]) + struct.pack("<H", len(sender)) + sender + body


def read_peer_prefixed(data: bytes) -> tuple[int, str, bytes] | None:
    """The kind, the sender's peer id and the body; none when the id is cut short or is not UTF-8."""
    if len(data) < 3:
        return None
    (length,) = struct.unpack_from("<H", data, 1)
    if len(data) < 3 + length:
        return None
    try:
        sender = data[3 : 3 + length].decode("utf-8")
    except UnicodeDecodeError:
        return None
    return data[0], sender, data[3 + length :]
