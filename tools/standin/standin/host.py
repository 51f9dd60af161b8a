"""The host PC: one aiortc answerer for each client that signals an offer, the room's state, and its desktop.

A client's session gets both pre-negotiated data channels ("transforms", id 1, reliable; "transforms-lossy",
id 2, unordered without retransmits) and the desktop as its one video track, in VP8 or, when told, H.264. Once "transforms" opens the
host sends the room state (kind 2), and again to every client whenever the state changes. From the room's host
user it takes settings (kind 16) and world and source switches (kind 17); from anyone, world fetches (kind 11),
answered from the worlds folder in chunks (kind 12) or with an error (kind 13). Like a strict host it sends a
world only when asked. It listens to the client's microphone for the test tone (`ear`).

A session outlives its signaling socket: once connected, only its peer connection's end ends it. A test can make
the host misbehave (`MODES`) and read what it received (`snapshot`).
"""

from __future__ import annotations

import asyncio
import json
import math
import time
from collections import deque
from pathlib import Path
from typing import TYPE_CHECKING, Awaitable, Callable

from aiortc import RTCSessionDescription
from aiortc.mediastreams import MediaStreamError

from . import frames, rtc
from .desktop import Desktop, DesktopTrack
from .ear import Ear

if TYPE_CHECKING:
    from .store import Backend, SignalGrant

MODES = {
    "normal": "answers offers and sends what a host sends",
    "refuse": "answers every offer with an error envelope",
    "silent": "answers no offer and sends nothing at all, no video frames either",
    "close": "closes every session and every signaling socket, and each new one on its offer",
    "garbage": "answers offers with a broken answer, and sends broken packets to every open session",
    "vanish": "every open connection goes quiet at once, its own keep-alives too, as if the host PC had dropped off"
    " the network; offers go unanswered",
}
VIDEO_CODECS = {"vp8": "video/vp8", "h264": "video/h264"}
DESKTOP_STREAM_ID = "quamel-desktop"
KIND_ROOM_STATE = 2
KIND_WORLD_FETCH = 11
KIND_WORLD_CHUNK = 12
KIND_WORLD_ERROR = 13
KIND_CLIENT_SETTINGS = 16
KIND_HOST_CONTROL = 17
MID_EXTENSION = "urn:ietf:params:rtp-hdrext:sdes:mid"
WORLD_SUFFIX = ".quamelworld"
# As near the 16-bit length of a chunk frame as the header leaves room for: the longest header, with a world named
# as long as a file name may be, is some 330 bytes, and fewer, fuller messages carry a world faster.
WORLD_CHUNK_BYTES = 63 * 1024
KIND_POSES = 1
SEND_HIGH_WATER_BYTES = 1 << 20
MAX_RECORDED = 2000
CLOSE_GOING_AWAY = 1001

GARBAGE_PACKETS = [
    b"\x00",
    bytes([KIND_ROOM_STATE, 0xFF, 0xFF]) + b"{",
    frames.packet(KIND_ROOM_STATE, b"not json at all"),
    frames.packet(KIND_ROOM_STATE, b"[1, 2, 3]"),
    bytes([KIND_WORLD_CHUNK, 1, 0, 0, 0]),
    frames.packet(0xEE, b"{}"),
    bytes(range(256)),
]


def default_settings() -> dict:
    """The room's settings as a new room has them."""
    return {
        "lighting": {
            "mood": "daylight",
            "brightness_ev": 0.0,
            "time_of_day": 0.55,
            "warmth": 0.0,
            "override_authored": False,
            "shadows": False,
            "directional_intensity": 1.6,
            "directional_color": [1.0, 0.96, 0.9],
            "ambient_color": [0.55, 0.56, 0.6],
            "ambient_intensity": 1.0,
        },
        "mic": {"all_peers_muted": False, "noise_gate_threshold": 0.005},
        "comfort": {"smooth_turn_deg_per_sec": 90.0, "walk_speed_mps": 3.2, "vignette_aperture_size": 0.35},
    }


def envelope(kind: str, sdp: str = "", candidate: str = "", reason: str = "") -> dict:
    return {"type": kind, "peer_id": "host", "sdp": sdp, "candidate": candidate, "reason": reason}


def read_json_object(payload: bytes) -> dict | None:
    try:
        value = json.loads(payload.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError):
        return None
    return value if isinstance(value, dict) else None


class SignalLink:
    """The signaling socket of one session, as the host uses it."""

    def __init__(self, send_text: Callable[[str], Awaitable[None]], close: Callable[[int], Awaitable[None]]):
        self.send_text = send_text
        self.close = close
        self.open = True

    async def send(self, message: dict) -> None:
        if self.open:
            await self.send_text(json.dumps(message, separators=(",", ":"), ensure_ascii=False))


class HostSession:
    def __init__(self, room: "RoomHost", grant: "SignalGrant", link: SignalLink):
        self.room = room
        self.grant = grant
        self.link: SignalLink | None = link
        self.envelopes: list[str] = []
        self.pings = 0
        self.packets: deque[dict] = deque(maxlen=MAX_RECORDED)
        self.problems: deque[str] = deque(maxlen=MAX_RECORDED)
        self.pc = None
        self.reliable = None
        self.lossy = None
        self._remote_set = False
        self._pending_candidates: list[dict] = []
        self._mids: list[str] = []
        self._bundle: list[str] = []
        self._tasks: set[asyncio.Task] = set()
        self._closed = False
        self.ear = Ear()
        self.world_chunks_sent = 0

    # Signaling

    async def receive_text(self, text: str) -> None:
        message = read_json_object(text.encode("utf-8"))
        if message is None:
            self.envelopes.append("(not an envelope)")
            await self.signal(envelope("error", reason="signal.bad_envelope"))
            return
        kind = message.get("type")
        self.envelopes.append(kind if isinstance(kind, str) else repr(kind))
        if kind == "offer":
            await self._answer(message.get("sdp") if isinstance(message.get("sdp"), str) else "")
        elif kind == "ice":
            await self._remote_candidate(message.get("candidate"))
        elif kind == "ping":
            self.pings += 1

    async def signal_closed(self) -> None:
        self.link = None
        if self.pc is None:
            await self.close()

    async def signal(self, message: dict) -> None:
        if self.link:
            await self.link.send(message)

    async def _answer(self, sdp: str) -> None:
        mode = self.room.host.mode
        if mode in ("silent", "vanish"):
            return
        if mode == "refuse":
            await self.signal(envelope("error", reason="host.refused"))
            return
        if mode == "close":
            await self.close()
            return
        if mode == "garbage":
            if self.link:
                await self.link.send_text("}{ this is no envelope")
            await self.signal(envelope("answer", sdp="this is not a session description"))
            return
        if self.pc is not None:
            self.problems.append("a second offer")
            return
        self._connect()
        try:
            if not any(line.startswith("m=application") for line in sdp.splitlines()):
                raise ValueError("no data channels are offered")
            await self.pc.setRemoteDescription(RTCSessionDescription(sdp=sdp, type="offer"))
        except Exception as error:  # aiortc raises several kinds for an offer it cannot take
            self.problems.append(f"offer refused: {error}")
            await self.signal(envelope("error", reason="host.bad_offer"))
            await self.close()
            return
        self._learn_mids(sdp)
        self._send_desktop()
        self._remote_set = True
        for wire in self._pending_candidates:
            await self._add_candidate(wire)
        self._pending_candidates.clear()
        await self.pc.setLocalDescription(await self.pc.createAnswer())
        await self.signal(envelope("answer", sdp=self.pc.localDescription.sdp))

    def _connect(self) -> None:
        self.pc = pc = rtc.peer_connection()
        self.reliable = pc.createDataChannel("transforms", negotiated=True, id=1, ordered=True)
        self.lossy = pc.createDataChannel("transforms-lossy", negotiated=True, id=2, ordered=False, maxRetransmits=0)
        for channel in (self.reliable, self.lossy):
            channel.on("open", lambda channel=channel: self._opened(channel))
            channel.on("message", lambda data, channel=channel: self._received(channel.label, data))

        @pc.on("track")
        def listen(track) -> None:
            # The client's microphone: only the ear listens, but its frames must not pile up either way.
            self._spawn(self._listen(track))

        @pc.on("connectionstatechange")
        async def state_changed() -> None:
            if pc.connectionState in ("failed", "closed"):
                await self.close()

    def _send_desktop(self) -> None:
        """The desktop on the offer's video m-line, in the host's one video codec alone.

        The track goes onto the transceiver that the offer made, not one of our own made before it: aiortc would
        start the bundle's transport with the credentials of whichever transceiver it holds first.
        """
        video = next((t for t in self.pc.getTransceivers() if t.kind == "video" and t.sender.track is None), None)
        if video is None:
            self.problems.append("an offer without video")
            return
        self.pc.addTrack(DesktopTrack(self.room.desktop))
        video.sender._stream_id = DESKTOP_STREAM_ID  # the stream id the client reads from the answer's msid
        codec_name = self.room.host.video_codec
        chosen = [codec for codec in video._codecs if codec.mimeType.lower() == VIDEO_CODECS[codec_name]]
        payload_types = {codec.payloadType for codec in chosen}
        retransmission = [
            codec
            for codec in video._codecs
            if codec.mimeType.lower() == "video/rtx" and codec.parameters.get("apt") in payload_types
        ]
        if chosen:
            video._codecs = chosen + retransmission
        else:
            self.problems.append(f"an offer without {codec_name}")
        # aiortc keeps one header-extension map for the whole bundle, so the video's own ids would be read into
        # the microphone's packets (an audio level parsed as a send time ends the transport); the mid alone is
        # common to both.
        video._headerExtensions = [ext for ext in video._headerExtensions if ext.uri == MID_EXTENSION]

    def _learn_mids(self, sdp: str) -> None:
        for line in sdp.splitlines():
            if line.startswith("m="):
                self._mids.append("")
            elif line.startswith("a=mid:") and self._mids:
                self._mids[-1] = line[len("a=mid:") :].strip()
            elif line.startswith("a=group:BUNDLE "):
                self._bundle = line.split()[1:]

    async def _remote_candidate(self, text) -> None:
        wire = read_json_object(text.encode("utf-8")) if isinstance(text, str) else None
        if wire is None:
            self.problems.append("a candidate that is not an ICE record")
            return
        if not wire.get("candidate"):
            return  # the end of the candidates: aiortc needs no word of it
        if not self._remote_set:
            self._pending_candidates.append(wire)
            return
        await self._add_candidate(wire)

    async def _add_candidate(self, wire: dict) -> None:
        mid = wire.get("sdpMid") or None
        index = wire.get("sdpMLineIndex")
        index = index if isinstance(index, int) else None
        if mid is None and index is not None and 0 <= index < len(self._mids):
            mid = self._mids[index]
        # With every m-line bundled, the first one's transport carries them all.
        if self._bundle and mid in self._bundle:
            mid = self._bundle[0]
        try:
            await self.pc.addIceCandidate(rtc.candidate(str(wire["candidate"]), mid, index))
        except ValueError as error:
            self.problems.append(f"candidate refused: {error}")

    # Data channels

    def _opened(self, channel) -> None:
        if channel is self.reliable:
            self.room.changed()

    def _received(self, label: str, data) -> None:
        if isinstance(data, str):
            data = data.encode("utf-8")
        parsed = frames.read_packet(data)
        self.packets.append(
            {
                "channel": label,
                "kind": data[0] if data else None,
                "length": len(data),
                "payload": parsed[1].decode("utf-8", errors="replace") if parsed else None,
            }
        )
        if parsed is None:
            return
        kind, payload = parsed
        handler = {
            KIND_CLIENT_SETTINGS: self.room.apply_settings,
            KIND_HOST_CONTROL: self.room.host_control,
            KIND_WORLD_FETCH: self.room.fetch_world,
        }.get(kind)
        if handler:
            handler(self, payload)

    def send(self, data: bytes) -> bool:
        """On the reliable channel, when it is open and the host is not silent."""
        if self.room.host.mode == "silent" or self.reliable is None or self.reliable.readyState != "open":
            return False
        self.reliable.send(data)
        return True

    async def send_paced(self, data: bytes) -> bool:
        while self.reliable is not None and self.reliable.bufferedAmount > SEND_HIGH_WATER_BYTES:
            await asyncio.sleep(0.01)
        return self.send(data)

    def send_garbage(self) -> None:
        for data in GARBAGE_PACKETS:
            self.send(data)

    # Life

    def _spawn(self, work) -> None:
        task = asyncio.ensure_future(work)
        self._tasks.add(task)
        task.add_done_callback(self._tasks.discard)

    async def _listen(self, track) -> None:
        try:
            while True:
                frame = await track.recv()
                if track.kind == "audio":
                    self.ear.hear(frame)
        except MediaStreamError:
            pass

    def vanish(self) -> None:
        """Nothing more leaves this session's connection, not even ICE, DTLS or SCTP traffic of its own; what
        arrives is still taken in."""
        if self.pc is None:
            return
        dtls = [t.sender.transport for t in self.pc.getTransceivers()] + [self.pc.sctp and self.pc.sctp.transport]
        connections = {id(d.transport._connection): d.transport._connection for d in dtls if d}
        for connection in connections.values():
            for protocol in connection._protocols:
                protocol.transport = _Mute(protocol.transport)

    async def close(self) -> None:
        if self._closed:
            return
        self._closed = True
        for task in list(self._tasks):
            task.cancel()
        if self.pc is not None:
            await self.pc.close()
        if self.link is not None:
            self.link.open = False
            await self.link.close(CLOSE_GOING_AWAY)
        self.room.detach(self)

    def snapshot(self) -> dict:
        return {
            "peer_id": self.grant.peer_id,
            "user_id": self.grant.user_id,
            "signaling": "open" if self.link else "closed",
            "connection": self.pc.connectionState if self.pc else "new",
            "channels": {
                channel.label: channel.readyState for channel in (self.reliable, self.lossy) if channel is not None
            },
            "envelopes": list(self.envelopes),
            "pings": self.pings,
            "packets": list(self.packets),
            "problems": list(self.problems),
            "microphone": self.ear.to_json(),
            "world_chunks_sent": self.world_chunks_sent,
        }


class _Mute:
    """A datagram transport that sends nothing and otherwise behaves as the one it stands for."""

    def __init__(self, transport):
        self._transport = transport

    def sendto(self, data, addr=None) -> None:
        pass

    def __getattr__(self, name):
        return getattr(self._transport, name)


class RoomHost:
    """One room as the host PC holds it: its sessions, settings, source and desktop."""

    def __init__(self, host: "HostPC", code: str):
        self.host = host
        self.code = code
        self.desktop = Desktop(code)
        self.desktop.frozen = host.mode == "silent"
        self.settings = default_settings()
        self.capture_source = self.desktop.source
        self.sessions: list[HostSession] = []
        self.fetches: list[dict] = []
        self.refusals: list[dict] = []
        self.changed_at = time.time()
        self._tasks: set[asyncio.Task] = set()

    @property
    def _room(self):
        return self.host.backend.rooms[self.code]

    def attach(self, grant: "SignalGrant", link: SignalLink) -> HostSession:
        session = HostSession(self, grant, link)
        self.sessions.append(session)
        return session

    def detach(self, session: HostSession) -> None:
        if session in self.sessions:
            self.sessions.remove(session)
            self.changed()

    def state(self) -> dict:
        host_user = self._room.host_user_id
        joined = [session for session in self.sessions if session.pc is not None]
        return {
            "room_id": self.code,
            "world_id": self._room.world_id,
            "host_default_avatar": "",
            "host_id": f"anon-{host_user}:pc" if host_user else "",
            "host_user_id": host_user,
            "host_vps_user_id": host_user,
            "host_display_name": self.host.backend.display_name(host_user) if host_user else "",
            "peers": [session.grant.peer_id for session in joined],
            "capture_live": True,
            "peer_avatars": [
                {
                    "peer_id": session.grant.peer_id,
                    "url": "",
                    "display_name": self.host.backend.display_name(session.grant.user_id),
                }
                for session in joined
            ],
            "peer_seats": [],
            "settings": self.settings,
            "capture_source": self.capture_source,
            "ts_unix_ms": int(self.changed_at * 1000),
        }

    def changed(self) -> None:
        self.changed_at = time.time()
        data = frames.packet(KIND_ROOM_STATE, frames.compact_json(self.state()))
        for session in self.sessions:
            session.send(data)

    def _from_host_user(self, session: HostSession, kind: int) -> bool:
        if session.grant.user_id == self._room.host_user_id:
            return True
        self._refuse(session, kind, "not the host user")
        return False

    def _refuse(self, session: HostSession, kind: int, reason: str) -> None:
        self.refusals.append({"peer_id": session.grant.peer_id, "kind": kind, "reason": reason})

    def apply_settings(self, session: HostSession, payload: bytes) -> None:
        if not self._from_host_user(session, KIND_CLIENT_SETTINGS):
            return
        settings = read_json_object(payload) or {}
        records = {key: settings[key] for key in ("lighting", "mic", "comfort") if isinstance(settings.get(key), dict)}
        if not records:
            self._refuse(session, KIND_CLIENT_SETTINGS, "no settings")
            return
        self.settings = {**self.settings, **records}
        self.changed()

    def host_control(self, session: HostSession, payload: bytes) -> None:
        if not self._from_host_user(session, KIND_HOST_CONTROL):
            return
        control = read_json_object(payload) or {}
        kind, value = control.get("type"), control.get("value")
        if not isinstance(value, str) or kind not in ("world", "source"):
            self._refuse(session, KIND_HOST_CONTROL, "unknown switch")
            return
        if kind == "world":
            self._room.world_id = value
        else:
            self.capture_source = self.desktop.source = value
        self.changed()

    def fetch_world(self, session: HostSession, payload: bytes) -> None:
        request = read_json_object(payload) or {}
        world_id = request.get("id") if isinstance(request.get("id"), str) else ""
        path = self.host.find_world(world_id)
        self.fetches.append({"peer_id": session.grant.peer_id, "id": world_id, "found": path is not None})
        self.start_sending(session, world_id, path)

    def start_sending(self, session: HostSession, world_id: str, path: Path | None) -> None:
        task = asyncio.ensure_future(self._send_world(session, world_id, path))
        self._tasks.add(task)
        task.add_done_callback(self._tasks.discard)

    async def _send_world(self, session: HostSession, world_id: str, path: Path | None) -> None:
        if path is None:
            refusal = {"id": world_id, "error": "unknown world"}
            session.send(frames.packet(KIND_WORLD_ERROR, frames.compact_json(refusal)))
            return
        data = await asyncio.get_running_loop().run_in_executor(None, path.read_bytes)
        total = max(1, math.ceil(len(data) / WORLD_CHUNK_BYTES))
        for seq in range(total):
            header = {"id": world_id, "seq": seq, "total": total, "size": len(data), "eof": seq == total - 1}
            raw = data[seq * WORLD_CHUNK_BYTES : (seq + 1) * WORLD_CHUNK_BYTES]
            if not await session.send_paced(frames.chunk(KIND_WORLD_CHUNK, header, raw)):
                return
            session.world_chunks_sent += 1

    def flood(self, total: int, size: int) -> int:
        """Sends `total` bytes to every open session in raw messages of `size` bytes, paced as a world is, so that a
        benchmark can compare a world's transfer with the bare channel's. The messages are kind-1 packets to the
        client, which drops them unread. Returns how many sessions get them."""
        open_sessions = [s for s in self.sessions if s.reliable is not None and s.reliable.readyState == "open"]
        for session in open_sessions:
            task = asyncio.ensure_future(self._send_flood(session, total, size))
            self._tasks.add(task)
            task.add_done_callback(self._tasks.discard)
        return len(open_sessions)

    @staticmethod
    async def _send_flood(session: HostSession, total: int, size: int) -> None:
        message = bytes([KIND_POSES]) + bytes(size - 1)
        for start in range(0, total, size):
            if not await session.send_paced(message[: min(size, total - start)]):
                return

    async def close(self) -> None:
        for task in list(self._tasks):
            task.cancel()
        for session in list(self.sessions):
            await session.close()

    def snapshot(self) -> dict:
        return {
            "code": self.code,
            "state": self.state(),
            "sessions": [session.snapshot() for session in self.sessions],
            "fetches": list(self.fetches),
            "refusals": list(self.refusals),
        }


class HostPC:
    def __init__(self, backend: "Backend", worlds: Path | None = None, video_codec: str = "vp8"):
        self.backend = backend
        self.worlds = worlds
        self.mode = "normal"
        self.online = True
        self.video_codec = self._started_with = video_codec
        self._rooms: dict[str, RoomHost] = {}

    def room(self, code: str) -> RoomHost:
        if code not in self._rooms:
            self._rooms[code] = RoomHost(self, code)
        return self._rooms[code]

    def push_world(self, session: HostSession, world_id: str) -> str | None:
        """Sends the world to the session unasked; its peer id, or None when the folder has no such world."""
        path = self.find_world(world_id)
        if path is None:
            return None
        session.room.start_sending(session, world_id, path)
        return session.grant.peer_id

    def sessions(self) -> list[HostSession]:
        return [session for room in self._rooms.values() for session in room.sessions]

    def find_world(self, world_id: str) -> Path | None:
        """The archive of that id in the worlds folder, found among the folder's own entries: an id is never made
        into a path, so none reaches outside the folder."""
        if not world_id or self.worlds is None or not self.worlds.is_dir():
            return None
        for entry in self.worlds.iterdir():
            if entry.is_file() and entry.name in (world_id, world_id + WORLD_SUFFIX):
                return entry
        return None

    async def set_mode(self, mode: str) -> None:
        self.mode = mode
        for room in self._rooms.values():
            room.desktop.frozen = mode == "silent"
        if mode == "close":
            for session in self.sessions():
                await session.close()
        elif mode == "garbage":
            for session in self.sessions():
                session.send_garbage()
        elif mode == "vanish":
            for session in self.sessions():
                session.vanish()

    async def set_online(self, online: bool) -> None:
        self.online = online
        if not online:
            for session in self.sessions():
                await session.signal(envelope("host_offline"))

    async def reset(self) -> None:
        await self.shutdown()
        self._rooms.clear()
        self.mode = "normal"
        self.online = True
        self.video_codec = self._started_with

    async def shutdown(self) -> None:
        for room in list(self._rooms.values()):
            await room.close()

    def snapshot(self) -> dict:
        return {
            "mode": self.mode,
            "online": self.online,
            "video_codec": self.video_codec,
            "worlds": str(self.worlds) if self.worlds else None,
            "rooms": [room.snapshot() for room in self._rooms.values()],
        }
