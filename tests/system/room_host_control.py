"""The room's host switching its world from a second device: a small WebRTC peer on aiortc that joins room 123456
as the host user, sends one world switch (kind 17) on "transforms" and leaves. The room state that follows reaches
every client in the room, as when the host picks a world from the headset's menu.

Loopback only: the stand-in's own set-up module limits ICE to 127.0.0.1 and asks no STUN server.
"""

from __future__ import annotations

import asyncio
import json
import sys
import urllib.parse

from harness import REPO, StandIn, wait_until

sys.path.insert(0, str(REPO / "tools" / "standin"))
from standin import rtc  # noqa: E402  (patches aiortc to loopback before any peer is made)

import aiohttp  # noqa: E402
from aiortc import RTCSessionDescription  # noqa: E402

ROOM = "123456"
KIND_HOST_CONTROL = 17
CONNECT_SECONDS = 20.0


def packet(kind: int, payload: dict) -> bytes:
    body = json.dumps(payload, separators=(",", ":")).encode()
    return bytes([kind, len(body) & 0xFF, len(body) >> 8]) + body


def join_ticket(standin: StandIn, user_id: str) -> dict:
    body = {"room_code": ROOM, "device_kind": "pc-control", "device_serial": "control", "anon_user_id": user_id,
            "display_name": "Host"}
    return standin.call("POST", "/api/rooms/join", body, anon_id=user_id)


async def _switch(ticket: dict, world_id: str) -> None:
    query = urllib.parse.urlencode({"role": "client", "code": ROOM, "token": ticket["signal_token"]})
    pc = rtc.peer_connection()
    channel = pc.createDataChannel("transforms", negotiated=True, id=1, ordered=True)
    opened = asyncio.Event()
    channel.on("open", opened.set)
    pc.addTransceiver("video", direction="recvonly")
    try:
        async with aiohttp.ClientSession() as http, http.ws_connect(f"{ticket['signaling_url']}?{query}") as socket:
            await pc.setLocalDescription(await pc.createOffer())
            await socket.send_json({"type": "offer", "sdp": pc.localDescription.sdp})
            async for message in socket:
                envelope = json.loads(message.data)
                if envelope.get("type") == "answer":
                    await pc.setRemoteDescription(RTCSessionDescription(sdp=envelope["sdp"], type="answer"))
                    break
                if envelope.get("type") == "error":
                    raise AssertionError(f"the host refused the control peer: {envelope}")
            await asyncio.wait_for(opened.wait(), CONNECT_SECONDS)
            channel.send(packet(KIND_HOST_CONTROL, {"type": "world", "value": world_id}))
            # The host answers with the new room state; its arrival says the switch was taken.
            received = asyncio.Event()
            channel.on("message", lambda data: received.set() if data[:1] == b"\x02" else None)
            await asyncio.wait_for(received.wait(), CONNECT_SECONDS)
    finally:
        await pc.close()


def switch_world(standin: StandIn, host_user_id: str, world_id: str) -> None:
    """Makes `host_user_id` the room's host if nobody is yet, and switches the room to `world_id`."""
    ticket = join_ticket(standin, host_user_id)
    asyncio.run(_switch(ticket, world_id))

    def switched():
        rooms = [room for room in standin.state()["rooms"] if room["code"] == ROOM]
        return rooms and rooms[0]["world_id"] == world_id

    wait_until(switched, CONNECT_SECONDS, f"the room to switch to {world_id!r}")
