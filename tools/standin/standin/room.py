"""One room as the host PC holds it: who is in it, what they wear and what they are called, and everything that
passes between them.

The room's members are the clients' sessions and the host's own scripted guests. The host relays each member's
poses (kind 1) and emotes (kind 20) to everyone else, and hands on names (kind 30) and avatar announcements
(kind 4) both as packets and in the room state. A relayed packet always names its real sender: the host writes the
sender's peer id into it itself, so that nobody can move, rename or dress up someone else. Each member's voice goes
to every other client on a voice slot of that client's own, with a slot-map packet (kind 29) saying whose voice it
is; a slot is unmapped, and falls silent, as soon as its speaker leaves.

The host also decides who sits where. A member asks for a seat with an interaction event (kind 3) "sit.request" and
gives it up with "sit.release"; the room state's `peer_seats` says who sits where, and a request for a seat someone
else holds is answered with "sit.denied" for that seat. The host goes by the session that sent the event, never by
the event's own `actor`, which anyone can write. A member who leaves frees their seat.
"""

from __future__ import annotations

import asyncio
import json
import math
import sys
import time
import traceback
from collections import deque
from pathlib import Path
from typing import TYPE_CHECKING

from . import frames, pool
from .desktop import Desktop
from .guests import KIND_EMOTE, KIND_POSES, POSE_HZ, Guest, clean_name

if TYPE_CHECKING:
    from .host import HostPC, HostSession, SignalLink
    from .store import SignalGrant

KIND_ROOM_STATE = 2
KIND_INTERACT = 3
KIND_PEER_AVATAR = 4
KIND_WORLD_ERROR = 13
KIND_WORLD_CHUNK = 12
KIND_CLIENT_SETTINGS = 16
KIND_MIC_SLOT_MAP = 29
KIND_PEER_IDENTITY = 30
KIND_HOST_INPUT = 9
KIND_HOST_CURSOR = 31
# As near the 16-bit length of a chunk frame as the header leaves room for: the longest header, with a world named
# as long as a file name may be, is some 330 bytes, and fewer, fuller messages carry a world faster.
WORLD_CHUNK_BYTES = 63 * 1024
MAX_AVATAR_REFERENCE = 2048
MAX_AVATAR_SENDS = 4
# A pose is 98 bytes and an emote a few dozen; anything far longer is not passed on to everyone else.
MAX_RELAYED_BODY = {KIND_POSES: 1024, KIND_EMOTE: 4096}
# A newcomer is greeted once it has had a moment to load the room.
GREETING_DELAY_SECONDS = 2.0
# The host's cursor goes back when it moves and at least this often, so that the headset never sees it as stale.
CURSOR_BEAT_SECONDS = 0.5
MAX_HOST_INPUT_BYTES = 512
MAX_REFUSALS = 256
EMOTE_EVERY_SECONDS = 20.0
GUEST_EMOTES = (("happy", 2500.0), ("wave", 0.0), ("surprised", 2000.0))
SIT_REQUEST, SIT_RELEASE, SIT_DENIED = "sit.request", "sit.release", "sit.denied"
# Seat ids are a world's element ids: short words. Anything longer is not a seat, and never enters the room state.
MAX_SEAT_ID = 128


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


def read_json_object(payload: bytes) -> dict | None:
    try:
        value = json.loads(payload.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError, RecursionError):
        return None
    return value if isinstance(value, dict) else None


def report_failure(task: asyncio.Task) -> None:
    """A fault of the stand-in itself, said on standard error: the room carries on without that piece of work."""
    if not task.cancelled() and task.exception() is not None:
        error = task.exception()
        traceback.print_exception(type(error), error, error.__traceback__, file=sys.stderr)


def identity_packet(peer_id: str, display_name: str) -> bytes:
    return frames.packet(KIND_PEER_IDENTITY, frames.compact_json({"peer_id": peer_id, "display_name": display_name}))


def slot_map_packet(slot: int, peer_id: str) -> bytes:
    return frames.packet(KIND_MIC_SLOT_MAP, frames.compact_json({"slot": slot, "peer": peer_id}))


class RoomHost:
    """One room: its sessions and guests, settings, source and desktop."""

    def __init__(self, host: "HostPC", code: str):
        self.host = host
        self.code = code
        self.desktop = Desktop(code)
        self.desktop.frozen = host.mode == "silent"
        self.settings = default_settings()
        self.capture_source = self.desktop.source
        self.sessions: list["HostSession"] = []
        self.guests: list[Guest] = []
        self.fetches: list[dict] = []
        # A guest may send host-only ops as fast as it likes: the latest are kept.
        self.refusals: deque[dict] = deque(maxlen=MAX_REFUSALS)
        # Seat id to the peer id of whoever sits there, in the order the seats were taken.
        self.seats: dict[str, str] = {}
        self.interactions: deque[dict] = deque(maxlen=MAX_REFUSALS)
        self.changed_at = time.time()
        self._tasks: set[asyncio.Task] = set()
        self._guest_task: asyncio.Task | None = None
        self._started = time.monotonic()
        self._cursor_task: asyncio.Task | None = None

    @property
    def _room(self):
        return self.host.backend.rooms[self.code]

    def spawn(self, work) -> asyncio.Task:
        task = asyncio.ensure_future(work)
        self._tasks.add(task)
        task.add_done_callback(self._tasks.discard)
        task.add_done_callback(report_failure)
        return task

    # Members

    def attach(self, grant: "SignalGrant", link: "SignalLink") -> "HostSession":
        from .host import HostSession

        session = HostSession(self, grant, link)
        self.sessions.append(session)
        return session

    def detach(self, session: "HostSession") -> None:
        if session in self.sessions:
            self.sessions.remove(session)
            self.free_seats_of(session.peer_id)
            self.reassign_voices()
            self.changed()

    def joined(self) -> list["HostSession"]:
        return [session for session in self.sessions if session.pc is not None]

    def members(self) -> list:
        """Everyone in the room as the others see them: the clients that offered, then the guests."""
        return [*self.joined(), *self.guests]

    def member(self, peer_id: str):
        return next((member for member in self.members() if member.peer_id == peer_id), None)

    def session_connected(self, session: "HostSession") -> None:
        """A client's offer has been answered: it is in the room, and its voice goes to the others."""
        self.changed()
        self.reassign_voices()

    def session_opened(self, session: "HostSession") -> None:
        """A client's reliable channel is open: it learns the room, the pool, the names and whose voice is where.
        The others heard of it when its offer was answered."""
        session.send(self.state_packet())
        for packet in self.host.pool_packets():
            session.send(packet)
        for member in self.members():
            if member is not session and member.display_name:
                session.send(identity_packet(member.peer_id, member.display_name))
        for slot, peer_id in enumerate(session.slots.peers):
            if peer_id:
                session.send(slot_map_packet(slot, peer_id))
        if any(guest.greet for guest in self.guests):
            self.spawn(self._greet(session))

    def reassign_voices(self) -> None:
        """Gives every client one slot for each other member who speaks, and frees the slots of those who left."""
        speakers = {member.peer_id: member.voice for member in self.members() if member.voice is not None}
        for session in self.joined():
            for slot, peer_id in enumerate(list(session.slots.peers)):
                if peer_id and (peer_id not in speakers or peer_id == session.peer_id):
                    session.slots.release(peer_id)
                    session.send(slot_map_packet(slot, ""))
            for peer_id, voice in speakers.items():
                if peer_id == session.peer_id or session.slots.slot_of(peer_id) is not None:
                    continue
                slot = session.slots.assign(peer_id, voice)
                if slot is None:
                    session.problems.append(f"no voice slot left for {peer_id}")
                    continue
                session.send(slot_map_packet(slot, peer_id))

    # What the room is

    def state(self) -> dict:
        host_user = self._room.host_user_id
        return {
            "room_id": self.code,
            "world_id": self._room.world_id,
            "host_default_avatar": self.host.default_avatar,
            "host_id": f"anon-{host_user}:pc" if host_user else "",
            "host_user_id": host_user,
            "host_vps_user_id": host_user,
            "host_display_name": self.host.backend.display_name(host_user) if host_user else "",
            "peers": [member.peer_id for member in self.members()],
            "capture_live": True,
            "peer_avatars": [
                {"peer_id": member.peer_id, "url": member.avatar, "display_name": member.display_name}
                for member in self.members()
            ],
            "peer_seats": [{"seat_id": seat, "peer_id": peer} for seat, peer in self.seats.items()],
            "settings": self.settings,
            "capture_source": self.capture_source,
            "ts_unix_ms": int(self.changed_at * 1000),
        }

    def state_packet(self) -> bytes:
        return frames.packet(KIND_ROOM_STATE, frames.compact_json(self.state()))

    def changed(self) -> None:
        self.changed_at = time.time()
        self.broadcast(self.state_packet())

    def broadcast(self, data: bytes, besides=None) -> None:
        for session in self.sessions:
            if session is not besides:
                session.send(data)

    # What members send

    def relay(self, sender: "HostSession", data: bytes) -> None:
        """A pose or an emote, passed on to everyone else under its sender's own peer id."""
        parsed = frames.read_peer_prefixed(data)
        if parsed is None:
            sender.problems.append(f"a kind-{data[0]} packet cut short")
            return
        kind, _claimed, body = parsed
        if len(body) > MAX_RELAYED_BODY[kind]:
            sender.problems.append(f"a kind-{kind} packet of {len(body)} bytes, too long to pass on")
            return
        self.broadcast(frames.peer_prefixed(kind, sender.peer_id, body), besides=sender)

    def take_identity(self, sender: "HostSession", payload: bytes) -> None:
        identity = read_json_object(payload)
        name = clean_name(identity.get("display_name")) if identity else ""
        if not name:
            self._refuse(sender, KIND_PEER_IDENTITY, "no display name")
            return
        if name == sender.display_name:
            return
        sender.display_name = name
        self.broadcast(identity_packet(sender.peer_id, name), besides=sender)
        self.changed()

    def take_avatar(self, sender: "HostSession", payload: bytes) -> None:
        announcement = read_json_object(payload)
        url = announcement.get("url") if announcement else None
        if not isinstance(url, str) or len(url) > MAX_AVATAR_REFERENCE:
            self._refuse(sender, KIND_PEER_AVATAR, "no avatar reference")
            return
        if url != sender.avatar:
            sender.avatar = url
            self.changed()

    def _from_host_user(self, session: "HostSession", kind: int) -> bool:
        if session.grant.user_id == self._room.host_user_id:
            return True
        self._refuse(session, kind, "not the host user")
        return False

    def _refuse(self, session: "HostSession", kind: int, reason: str) -> None:
        self.refusals.append({"peer_id": session.peer_id, "kind": kind, "reason": reason})

    def apply_settings(self, session: "HostSession", payload: bytes) -> None:
        if not self._from_host_user(session, KIND_CLIENT_SETTINGS):
            return
        settings = read_json_object(payload) or {}
        records = {key: settings[key] for key in ("lighting", "mic", "comfort") if isinstance(settings.get(key), dict)}
        if not records:
            self._refuse(session, KIND_CLIENT_SETTINGS, "no settings")
            return
        self.settings = {**self.settings, **records}
        self.changed()

    def host_control(self, session: "HostSession", payload: bytes) -> None:
        from .host import KIND_HOST_CONTROL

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

    # The desktop's mouse and keyboard

    def host_input(self, session: "HostSession", payload: bytes) -> None:
        """A mouse or key op, from the room's host user alone, applied to the drawn desktop."""
        if not self._from_host_user(session, KIND_HOST_INPUT):
            return
        op = read_json_object(payload) if len(payload) <= MAX_HOST_INPUT_BYTES else None
        before = self.desktop.cursor
        if op is None or not self.desktop.apply(op):
            self._refuse(session, KIND_HOST_INPUT, "unreadable op")
            return
        if self.desktop.cursor != before:
            self.broadcast(self.cursor_packet())
        if self._cursor_task is None or self._cursor_task.done():
            self._cursor_task = self.spawn(self._beat_cursor())

    def cursor_packet(self) -> bytes:
        x, y = self.desktop.cursor
        return frames.packet(KIND_HOST_CURSOR, f'{{"x":{x:.4f},"y":{y:.4f}}}'.encode("ascii"))

    async def _beat_cursor(self) -> None:
        while self.sessions:
            await asyncio.sleep(CURSOR_BEAT_SECONDS)
            self.broadcast(self.cursor_packet())
    # Seats

    def take_interaction(self, sender: "HostSession", payload: bytes) -> None:
        event = read_json_object(payload)
        kind = event.get("type") if event else None
        seat = event.get("id") if event else None
        if kind not in (SIT_REQUEST, SIT_RELEASE):
            self._refuse(sender, KIND_INTERACT, "not a seat event")
            return
        if not isinstance(seat, str) or not seat or len(seat) > MAX_SEAT_ID:
            self._refuse(sender, KIND_INTERACT, "no seat id")
            return
        self.interactions.append({"peer_id": sender.peer_id, "type": kind, "id": seat})
        if kind == SIT_REQUEST:
            self.sit(sender.peer_id, seat)
        else:
            self.stand(sender.peer_id, seat)

    def sit(self, peer_id: str, seat: str, announce: bool = True) -> bool:
        """Seats the member unless someone else holds the seat, in which case the member is told so; a member
        holds one seat at a time, so taking another frees the first."""
        holder = self.seats.get(seat)
        if holder == peer_id:
            return True
        if holder is not None:
            member = self.member(peer_id)
            if member is not None and hasattr(member, "send"):
                denial = {"type": SIT_DENIED, "id": seat, "actor": "host", "ts_unix_ms": int(time.time() * 1000)}
                member.send(frames.packet(KIND_INTERACT, frames.compact_json({**denial, "extra": "taken"})))
            return False
        self.seats = {key: peer for key, peer in self.seats.items() if peer != peer_id}
        self.seats[seat] = peer_id
        if announce:
            self.changed()
        return True

    def stand(self, peer_id: str, seat: str) -> None:
        """Frees the seat when the member holds it; another member's seat stays theirs."""
        if self.seats.get(seat) == peer_id:
            del self.seats[seat]
            self.changed()

    def free_seats_of(self, peer_id: str) -> None:
        self.seats = {seat: peer for seat, peer in self.seats.items() if peer != peer_id}

    # Worlds

    def fetch_world(self, session: "HostSession", payload: bytes) -> None:
        request = read_json_object(payload) or {}
        world_id = request.get("id") if isinstance(request.get("id"), str) else ""
        path = self.host.find_world(world_id)
        self.fetches.append({"peer_id": session.peer_id, "id": world_id, "found": path is not None})
        self.start_sending(session, world_id, path)

    def start_sending(self, session: "HostSession", world_id: str, path: Path | None) -> None:
        self.spawn(self._send_world(session, world_id, path))

    async def _send_world(self, session: "HostSession", world_id: str, path: Path | None) -> None:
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

    # Avatars

    def fetch_avatar(self, session: "HostSession", payload: bytes) -> None:
        request = read_json_object(payload) or {}
        name = request.get("file_name") if isinstance(request.get("file_name"), str) else ""
        entry = self.host.pool.get(name)
        self.fetches.append({"peer_id": session.peer_id, "file_name": name, "found": entry is not None})
        # Asking again starts that file again, as the client forgets what it had of it; a client may not keep
        # more than a few files coming at once.
        sends = session.avatar_sends
        earlier = sends.pop(name.lower(), None)
        if earlier is not None:
            earlier.cancel()
        if len(sends) >= MAX_AVATAR_SENDS:
            session.send(pool.error_packet(name, "busy"))
            return
        key = name.lower()
        task = sends[key] = self.spawn(self._send_avatar(session, name, entry))

        def forget(done: asyncio.Task) -> None:
            if sends.get(key) is done:
                del sends[key]

        task.add_done_callback(forget)

    async def _send_avatar(self, session: "HostSession", name: str, entry) -> None:
        # Someone announces an avatar before its upload is through, and the others ask for it at once: they get it
        # when it has arrived, rather than an error that would leave them seeing a placeholder all visit.
        if entry is None and self.host.expects_upload(name):
            entry = await self.host.uploaded(name)
        for packet in pool.fetch_packets(name, entry):
            if not await session.send_paced(packet):
                return

    # Guests

    def seat(self, guest: Guest) -> Guest:
        self.guests.append(guest)
        self.changed()
        self.broadcast(identity_packet(guest.peer_id, guest.display_name))
        self.reassign_voices()
        if self._guest_task is None or self._guest_task.done():
            self._guest_task = self.spawn(self._move_guests())
        return guest

    def unseat(self, peer_id: str) -> Guest | None:
        guest = next((guest for guest in self.guests if guest.peer_id == peer_id), None)
        if guest is not None:
            self.guests.remove(guest)
            self.free_seats_of(guest.peer_id)
            self.reassign_voices()
            self.changed()
        return guest

    def guest_emote(self, guest: Guest, key: str, ms: float) -> None:
        self.broadcast(guest.emote_packet(key, ms))

    async def _move_guests(self) -> None:
        """Every guest's pose, twenty times a second, and now and then an emote, while any guest is seated."""
        period = 1.0 / POSE_HZ
        next_emote = time.monotonic() + EMOTE_EVERY_SECONDS
        emote_index = 0
        while self.guests:
            now = time.monotonic()
            for guest in list(self.guests):
                self.broadcast(guest.pose_packet(now - self._started))
            if now >= next_emote:
                key, ms = GUEST_EMOTES[emote_index % len(GUEST_EMOTES)]
                emote_index += 1
                next_emote = now + EMOTE_EVERY_SECONDS
                for guest in list(self.guests):
                    self.guest_emote(guest, key, ms)
            await asyncio.sleep(max(0.0, period - (time.monotonic() - now)))

    async def _greet(self, session: "HostSession") -> None:
        await asyncio.sleep(GREETING_DELAY_SECONDS)
        for guest in list(self.guests):
            if guest.greet and session in self.sessions:
                session.send(guest.emote_packet("wave", 0.0))

    # Tests

    def flood(self, total: int, size: int) -> int:
        """Sends `total` bytes to every open session in raw messages of `size` bytes, paced as a world is, so that a
        benchmark can compare a world's transfer with the bare channel's. The messages are kind-1 packets to the
        client, which drops them unread. Returns how many sessions get them."""
        open_sessions = [s for s in self.sessions if s.reliable is not None and s.reliable.readyState == "open"]
        for session in open_sessions:
            self.spawn(self._send_flood(session, total, size))
        return len(open_sessions)

    @staticmethod
    async def _send_flood(session: "HostSession", total: int, size: int) -> None:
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
            "guests": [guest.to_json() for guest in self.guests],
            "fetches": list(self.fetches),
            "refusals": list(self.refusals),
            "desktop": {
                "cursor": list(self.desktop.cursor),
                "held": sorted(self.desktop.held),
                "scroll": self.desktop.scroll,
                "typed": self.desktop.typed,
                "applied": list(self.desktop.applied),
            },
            "interactions": list(self.interactions),
        }

