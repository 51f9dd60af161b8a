"""The real client in a room with the stand-in's scripted guest: the guest's voice reaches it on a mapped slot beside
the desktop's sound, and the host hears of the client's name; a host that sends broken and hostile packets of every
kind does not get it out of the room."""

import base64
import json
import math
import struct

from harness import wait_until
from test_room_join import JOIN_TIMEOUT, host_session, join

KINDS_WITH_EXAMPLES = {
    1: None,  # a pose, built below
    2: {"room_id": "123456", "world_id": "", "peers": ["x"], "peer_avatars": [{"peer_id": "x", "url": "y"}]},
    3: {"type": "sit.denied", "id": "seat-1", "actor": "x", "ts_unix_ms": 1, "extra": ""},
    4: {"peer_id": "x", "url": "0" * 64 + ".vrm"},
    5: [{"file_name": "0" * 64 + ".vrm", "size": 10, "thumb_b64": "iVBORw0KGgo=", "thumb_mime": "image/png"}],
    8: {"file_name": "a.vrm", "error": "no"},
    10: {"file_name": "a.vrm", "mime": "image/png", "b64": "iVBORw0KGgo="},
    13: {"id": "w", "error": "no"},
    19: [{"kind": "screen", "id": "0", "name": "Screen"}],
    22: [{"id": "w", "name": "World"}],
    27: {"file_name": "a.vrm", "hash": "a"},
    29: {"slot": 3, "peer": "x"},
    30: {"peer_id": "x", "display_name": "Mallory"},
    31: {"x": 0.5, "y": 0.5},
}
HUGE = 3.0e38


def framed(kind: int, payload: bytes) -> bytes:
    return bytes([kind]) + struct.pack("<H", len(payload)) + payload


def chunked(kind: int, header: dict, raw: bytes) -> bytes:
    encoded = json.dumps(header).encode()
    return bytes([kind]) + struct.pack("<HH", 2 + len(encoded) + len(raw), len(encoded)) + encoded + raw


def hostile_packets() -> list[bytes]:
    """A packet of each kind the client reads, and every truncation of it; poses full of NaN, infinities and huge
    values; chunks that lie about their lengths and names."""
    sender = b"anon-mallory:quest"
    bad_floats = [math.nan, math.inf, -math.inf, HUGE, -HUGE, 1e-45, 0.0]
    pose = b"".join(struct.pack("<7f", *(bad_floats[(i + j) % len(bad_floats)] for j in range(7))) for i in range(3))
    pose += bytes([255, 255, 1, 0, 0, 0]) + struct.pack("<2f", math.nan, HUGE)
    examples = [bytes([1]) + struct.pack("<H", len(sender)) + sender + pose]
    examples += [bytes([20]) + struct.pack("<H", len(sender)) + sender + b'{"key":"wave","ms":1e308}']
    examples += [framed(kind, json.dumps(value).encode()) for kind, value in KINDS_WITH_EXAMPLES.items() if value]
    header = {"file_name": "0" * 64 + ".vrm", "seq": 0, "total": 2_000_000_000, "size": 2**62, "eof": True}
    examples += [chunked(7, header, b"glTF"), chunked(12, {"id": "../../x", "seq": -1, "total": 1, "eof": True}, b"")]
    packets = [example[:cut] for example in examples for cut in range(1, len(example) + 1)]
    packets += [bytes([1, 0xFF, 0xFF]), bytes([7, 0xFF, 0xFF, 0xFF, 0xFF]), bytes([2]) + struct.pack("<H", 3) + b"\xff\xfe{"]
    return packets


def test_a_guest_is_heard_on_its_slot_and_broken_packets_leave_the_room_working(launch, standin):
    guest = standin.call("POST", "/_standin/guests", {"display_name": "Robin"}, expect=201)
    client, mark = join(launch, "123456", env={"SDL_AUDIODRIVER": "dummy", "QUAMEL_DISPLAY_NAME": "Newcomer"})
    client.wait_for_log(r"\[RoomSession\] transforms DC open", timeout=JOIN_TIMEOUT, since=mark)
    client.wait_for_log(r"\[RoomSession\] remote track kind=audio stream_id=quamel-desktop", since=mark)
    client.wait_for_log(r"\[RoomSession\] remote track kind=audio stream_id=quamel-mic-slot-0", since=mark)

    session = wait_until(
        lambda: (found := host_session(standin))["display_name"] == "Newcomer" and found, JOIN_TIMEOUT, "the name"
    )
    assert session["voice_slots"] == {"0": guest["peer_id"]}
    [room] = standin.call("GET", "/_standin/host")["rooms"]
    assert [entry["display_name"] for entry in room["state"]["peer_avatars"]] == ["Newcomer", "Robin"]

    packets = hostile_packets()
    for start in range(0, len(packets), 200):
        encoded = [base64.b64encode(packet).decode() for packet in packets[start : start + 200]]
        assert standin.call("POST", "/_standin/host/packets", {"packets": encoded}) == {"sessions": 1}
    # Still in the room: a new state arrives and is read, and the client is alive and well.
    mark = client.mark()
    standin.call("POST", "/_standin/guests", {"display_name": "Sam", "voice": "none"}, expect=201)
    client.wait_for_log(r"\[RoomStateSync\] received room\.state", since=mark)
    assert client.process.poll() is None
    assert host_session(standin)["connection"] == "connected"
