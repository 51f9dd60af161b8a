"""The host PC: one aiortc answerer for each client that signals an offer, its rooms (`room`), the avatar pool
(`pool`) and its desktop.

A client's session gets both pre-negotiated data channels ("transforms", id 1, reliable; "transforms-lossy",
id 2, unordered without retransmits), the desktop as its one video track, in VP8 or, when told, H.264, the
desktop's sound on its first audio m-line and a voice slot on each of the other seven (`voice`). Once "transforms"
opens the host sends the room state (kind 2), and again to every client whenever the state changes. From the room's
host user it takes settings (kind 16), world and source switches (kind 17) and mouse and key ops for its desktop
(kind 9), answered with its cursor (kind 31) whenever it moves and twice a second; from anyone, seat requests
(kind 3), world fetches (kind 11), answered from the worlds folder in chunks (kind 12) or with an error (kind 13),
poses, emotes, names and avatar announcements for the others, and avatar fetches and uploads. Like a strict host it sends a world only when asked.
It listens to the client's microphone for the test tone (`ear`) and passes it on to the others.

A session outlives its signaling socket: once connected, only its peer connection's end ends it. A test can make
the host misbehave (`MODES`) and read what it received (`snapshot`).
"""

from __future__ import annotations

import asyncio
import json
from collections import deque
from pathlib import Path
from typing import TYPE_CHECKING, Awaitable, Callable

from aiortc import RTCSessionDescription
from aiortc.mediastreams import MediaStreamError

from . import frames, pool, rtc, voice
from .desktop import DesktopTrack
from .ear import Ear
from .guests import Guest
from .room import RoomHost, read_json_object

from .store import HOSTED_ROOM_CODE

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
KIND_POSES = 1
KIND_ROOM_STATE = 2
KIND_INTERACT = 3
KIND_PEER_AVATAR = 4
KIND_WORLD_FETCH = 11
KIND_WORLD_CHUNK = 12
KIND_CLIENT_SETTINGS = 16
KIND_HOST_CONTROL = 17
KIND_EMOTE = 20
KIND_PEER_IDENTITY = 30
KIND_HOST_INPUT = 9
MID_EXTENSION = "urn:ietf:params:rtp-hdrext:sdes:mid"
WORLD_SUFFIX = ".quamelworld"
# The client offers eight audio m-lines: the desktop's sound takes the first, the voice slots the others.
VOICE_SLOTS = 7
# How long a fetch of an avatar that is still being uploaded waits for it.
UPLOAD_WAIT_SECONDS = 120.0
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


def envelope(kind: str, sdp: str = "", candidate: str = "", reason: str = "") -> dict:
    return {"type": kind, "peer_id": "host", "sdp": sdp, "candidate": candidate, "reason": reason}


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
        self.poses_received = 0
        self.display_name = room.host.backend.display_name(grant.user_id)
        self.avatar = ""
        self.voice = voice.MicVoice()
        hushed = lambda: room.host.mode in ("silent", "vanish")  # noqa: E731
        self.slots = voice.VoiceSlots(VOICE_SLOTS, hushed)
        self.desktop_sound = voice.PacedTrack(hushed=hushed)
        self.desktop_sound.play(room.host.desktop_sound.reader())
        self.uploads = pool.Uploads()
        self.avatar_sends: dict[str, asyncio.Task] = {}

    @property
    def peer_id(self) -> str:
        return self.grant.peer_id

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
        self._send_sound()
        self._remote_set = True
        for wire in self._pending_candidates:
            await self._add_candidate(wire)
        self._pending_candidates.clear()
        await self.pc.setLocalDescription(await self.pc.createAnswer())
        await self.signal(envelope("answer", sdp=self.pc.localDescription.sdp))
        self.room.session_connected(self)

    def _connect(self) -> None:
        self.pc = pc = rtc.peer_connection()
        self.reliable = pc.createDataChannel("transforms", negotiated=True, id=1, ordered=True)
        self.lossy = pc.createDataChannel("transforms-lossy", negotiated=True, id=2, ordered=False, maxRetransmits=0)
        # A client that leaves ends its data channels at once; its connection would be given up only some 30 s
        # later, and its avatar and voice would stay as long.
        self.reliable.on("close", lambda: self.room.spawn(self.close()))
        for channel in (self.reliable, self.lossy):
            channel.on("open", lambda channel=channel: self._opened(channel))
            channel.on("message", lambda data, channel=channel: self._received(channel.label, data))

        @pc.on("track")
        def listen(track) -> None:
            # The client's microphone, for the ear and for the others' voice slots.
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

    def _send_sound(self) -> None:
        """The desktop's sound on the first audio m-line (the one the microphone comes on), and a voice slot on
        each of the others, each in a stream of its own so that the client can tell them apart."""
        audio = [t for t in self.pc.getTransceivers() if t.kind == "audio" and t.sender.track is None]
        if len(audio) < 1 + VOICE_SLOTS:
            self.problems.append(f"an offer with {len(audio)} audio m-lines, fewer than {1 + VOICE_SLOTS}")
        tracks = [(self.desktop_sound, DESKTOP_STREAM_ID)]
        tracks += [(track, self.slots.stream_id(slot)) for slot, track in enumerate(self.slots.tracks)]
        for transceiver, (track, stream_id) in zip(audio, tracks):
            transceiver.sender.replaceTrack(track)
            transceiver.direction = "sendrecv" if transceiver is audio[0] else "sendonly"
            transceiver.sender._stream_id = stream_id
            # As with the video: an audio level in our packets would be read as the video's send time by a peer
            # that keeps one map of extensions for the bundle, and end its transport.
            transceiver._headerExtensions = [ext for ext in transceiver._headerExtensions if ext.uri == MID_EXTENSION]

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
            self.room.session_opened(self)

    def _received(self, label: str, data) -> None:
        if isinstance(data, str):
            data = data.encode("utf-8")
        if not data:
            return
        kind = data[0]
        if kind in (KIND_POSES, KIND_EMOTE):
            # Poses come twenty times a second: they are counted, not kept.
            self.poses_received += kind == KIND_POSES
            self.room.relay(self, data)
            if kind == KIND_POSES:
                return
        parsed = frames.read_packet(data)
        self.packets.append(
            {
                "channel": label,
                "kind": data[0] if data else None,
                "length": len(data),
                "payload": parsed[1].decode("utf-8", errors="replace") if parsed else None,
            }
        )
        chunk_handler = {
            pool.KIND_AVATAR_UPLOAD: self.room.host.take_upload,
            pool.KIND_AVATAR_UPLOAD_THUMB: self.room.host.take_upload_thumb,
        }.get(kind)
        if chunk_handler:
            chunk_handler(self, data)
            return
        if parsed is None:
            return
        handler = {
            KIND_PEER_AVATAR: self.room.take_avatar,
            pool.KIND_AVATAR_FETCH: self.room.fetch_avatar,
            KIND_WORLD_FETCH: self.room.fetch_world,
            KIND_CLIENT_SETTINGS: self.room.apply_settings,
            KIND_HOST_CONTROL: self.room.host_control,
            KIND_PEER_IDENTITY: self.room.take_identity,
            KIND_HOST_INPUT: self.room.host_input,
            KIND_INTERACT: self.room.take_interaction,
        }.get(kind)
        if handler:
            handler(self, parsed[1])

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
                    self.voice.hear(frame)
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
        for key in list(self.uploads.open):
            self.uploads.open.pop(key)
            self.room.host.upload_ended(key)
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
            "poses_received": self.poses_received,
            "display_name": self.display_name,
            "avatar": self.avatar,
            "voice_slots": self.slots.to_json(),
            "uploads": sorted(self.uploads.open),
        }


class _Mute:
    """A datagram transport that sends nothing and otherwise behaves as the one it stands for."""

    def __init__(self, transport):
        self._transport = transport

    def sendto(self, data, addr=None) -> None:
        pass

    def __getattr__(self, name):
        return getattr(self._transport, name)


class HostPC:
    def __init__(
        self,
        backend: "Backend",
        worlds: Path | None = None,
        video_codec: str = "vp8",
        avatars: list[Path] | tuple[Path, ...] = (),
        guests: list[str] | tuple[str, ...] = (),
    ):
        self.backend = backend
        self.worlds = worlds
        self.mode = "normal"
        self.online = True
        self.video_codec = self._started_with = video_codec
        self.pool = pool.AvatarPool(avatars)
        self.default_avatar = ""
        self.desktop_sound = voice.Synth(voice.desktop_sound())
        self._start_guests = list(guests)
        self._arrivals: dict[str, asyncio.Event] = {}
        self._rooms: dict[str, RoomHost] = {}

    def seat_start_guests(self) -> None:
        """The guests named when the host started, in the hosted room."""
        for name in self._start_guests:
            self.seat_guest(HOSTED_ROOM_CODE, {"display_name": name})

    def seat_guest(self, code: str, spec: dict) -> Guest:
        """Seats a scripted guest as `spec` describes it (see `Guest.from_json`); raises ValueError for a bad spec."""
        room = self.room(code)
        guest = Guest.from_json(spec, len(room.guests), self.pool.keys()[:1])
        return room.seat(guest)

    def set_default_avatar(self, name: str) -> None:
        """The pool key that rooms name as their default avatar; every room tells its clients at once."""
        self.default_avatar = name
        for room in self._rooms.values():
            room.changed()

    def find_guest(self, peer_id: str) -> tuple[RoomHost, Guest] | None:
        for room in self._rooms.values():
            for guest in room.guests:
                if guest.peer_id == peer_id:
                    return room, guest
        return None

    # The avatar pool, one for every room

    def pool_packets(self) -> list[bytes]:
        return pool.list_packets(self.pool)

    def expects_upload(self, name: str) -> bool:
        """Whether an avatar missing from the pool is on its way: a client uploads it, or wears it already."""
        key = name.lower()
        if not pool.is_pool_key(key):
            return False
        members = [member for room in self._rooms.values() for member in room.members()]
        return any(key in session.uploads.open for session in self.sessions()) or any(
            member.avatar.lower() == key for member in members
        )

    async def uploaded(self, name: str) -> "pool.PoolEntry | None":
        """The pool's entry for `name` once its upload has ended, or None when it failed or took too long."""
        key = name.lower()
        arrival = self._arrivals.setdefault(key, asyncio.Event())
        try:
            await asyncio.wait_for(arrival.wait(), UPLOAD_WAIT_SECONDS)
        except asyncio.TimeoutError:
            pass
        return self.pool.get(key)

    def upload_ended(self, key: str) -> None:
        arrival = self._arrivals.pop(key, None)
        if arrival is not None:
            arrival.set()

    def _tell_everyone(self, packets: list[bytes]) -> None:
        for session in self.sessions():
            for packet in packets:
                session.send(packet)

    def take_upload(self, session: HostSession, data: bytes) -> None:
        try:
            name, whole = session.uploads.take(data)
            if whole is None:
                return
            entry = self.pool.add(whole, "upload:" + session.peer_id, session.display_name)
        except pool.UploadIgnored:
            return
        except pool.UploadRefused as error:
            session.problems.append(f"avatar upload refused: {error}")
            session.send(pool.error_packet(error.name, str(error)))
            self.upload_ended(error.name)
            return
        self.upload_ended(name)
        thumb = session.uploads.thumbs.pop(name, None)
        if thumb is not None and entry.source == "upload:" + session.peer_id:
            entry.thumb, entry.thumb_mime = thumb
        ack = {"file_name": name, "hash": name.removesuffix(".vrm")}
        session.send(frames.packet(pool.KIND_AVATAR_UPLOAD_ACK, frames.compact_json(ack)))
        self._tell_everyone(self.pool_packets())

    def take_upload_thumb(self, session: HostSession, data: bytes) -> None:
        """A thumbnail for an avatar that this client uploads or uploaded; nobody else's is ever replaced."""
        parsed = frames.read_chunk(data)
        header = parsed[1] if parsed else None
        name = header.get("file_name") if isinstance(header, dict) else None
        if not isinstance(name, str):
            session.problems.append("an upload thumbnail without a name")
            return
        name = name.lower()
        try:
            thumb = pool.uploaded_thumbnail(parsed[2])
        except pool.UploadRefused as error:
            session.problems.append(f"upload thumbnail refused: {error}")
            return
        entry = self.pool.get(name)
        if entry is not None and entry.source == "upload:" + session.peer_id:
            entry.thumb, entry.thumb_mime = thumb
            self._tell_everyone([pool.thumb_packet(entry)])
        elif name in session.uploads.open:
            session.uploads.thumbs[name] = thumb
        else:
            session.problems.append(f"a thumbnail for {name[:80]}, which this client did not upload")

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
        self.default_avatar = ""
        self.pool.load_folders()
        self.seat_start_guests()

    async def shutdown(self) -> None:
        for room in list(self._rooms.values()):
            await room.close()

    def snapshot(self) -> dict:
        return {
            "mode": self.mode,
            "online": self.online,
            "video_codec": self.video_codec,
            "default_avatar": self.default_avatar,
            "pool": self.pool.to_json(),
            "worlds": str(self.worlds) if self.worlds else None,
            "rooms": [room.snapshot() for room in self._rooms.values()],
        }
