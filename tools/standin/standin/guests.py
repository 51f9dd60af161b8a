"""Scripted guests: participants that the host plays itself, so that nobody who joins is alone.

A guest has a peer id of its own, a name, an avatar from the pool and a voice (speech-like syllables, a steady
tone, or none). It stands at its place, turns towards the room's spawn, sways from side to side and swings its
hands, sending a pose packet (kind 1) about twenty times a second as a client would; it can wave or play an emote
(kind 20), and it greets each newcomer with a wave.
"""

from __future__ import annotations

import math
import secrets
import struct
from dataclasses import dataclass, field

from . import frames, voice

KIND_POSES = 1
KIND_EMOTE = 20
POSE_HZ = 20
EYE_HEIGHT = 1.6
# Where a guest stands unless told: beside the cinema lounge's spawn, (0, 0, 1.2), looking at it.
DEFAULT_PLACE = (1.2, 0.0, 2.6)
DEFAULT_LOOK_AT = (0.0, 1.6, 1.2)
SWAY_METRES = 0.35
SWAY_SECONDS = 9.0
VOICES = ("speech", "tone", "none")
DEFAULT_PITCH_HZ = (150.0, 210.0, 120.0, 180.0)
# Each further guest stands this far to the left of the one before.
GUEST_SPACING_METRES = 0.9
MAX_GUESTS = 6
MAX_NAME_CHARACTERS = 64
MAX_AVATAR_REFERENCE = 2048
PITCH_RANGE_HZ = (60.0, 500.0)
MAX_COORDINATE = 1000.0
SPEC_KEYS = {"display_name", "avatar", "voice", "place", "look_at", "greet", "hertz", "amplitude"}


def clean_name(value) -> str:
    """A display name as the room shows it: a string, without control characters, of a sensible length."""
    if not isinstance(value, str):
        return ""
    return "".join(c for c in value if c.isprintable()).strip()[:MAX_NAME_CHARACTERS]


def _point(value, name: str) -> tuple[float, float, float]:
    valid = isinstance(value, list) and len(value) == 3
    valid = valid and all(type(v) in (int, float) and math.isfinite(v) and abs(v) <= MAX_COORDINATE for v in value)
    if not valid:
        raise ValueError(f"'{name}' is three numbers, metres")
    return tuple(float(v) for v in value)


def _number(spec: dict, name: str, low: float, high: float, default: float) -> float:
    value = spec.get(name, default)
    if type(value) not in (int, float) or not low <= value <= high:
        raise ValueError(f"'{name}' is a number from {low:g} to {high:g}")
    return float(value)


def yaw_quaternion(yaw: float, pitch: float = 0.0) -> tuple[float, float, float, float]:
    """A turn of `yaw` radians about +y (0 faces +z, a quarter turn faces +x), then `pitch` about the turned x."""
    cy, sy = math.cos(yaw / 2), math.sin(yaw / 2)
    cp, sp = math.cos(pitch / 2), math.sin(pitch / 2)
    return (cy * sp, sy * cp, -sy * sp, cy * cp)


def pose_body(head, left, right, states=(0, 0, 0, 0, 0, 0), root_y: float = 0.0, speed: float = 0.0) -> bytes:
    """A pose packet's body: three poses of seven floats, six hand-state bytes, the rig's height and speed."""
    body = b"".join(struct.pack("<7f", *pose) for pose in (head, left, right))
    return body + bytes(states) + struct.pack("<2f", root_y, speed)


@dataclass
class Guest:
    peer_id: str
    display_name: str
    avatar: str
    voice_kind: str
    place: tuple[float, float, float] = DEFAULT_PLACE
    look_at: tuple[float, float, float] = DEFAULT_LOOK_AT
    greet: bool = True
    hertz: float = 150.0
    amplitude: float = 0.3
    voice: object = field(default=None, repr=False)
    emotes_sent: int = 0

    def __post_init__(self) -> None:
        if self.voice_kind == "speech":
            self.voice = voice.Synth(voice.speech(self.hertz, self.amplitude))
        elif self.voice_kind == "tone":
            self.voice = voice.Synth(voice.tone(self.hertz, self.amplitude))

    @staticmethod
    def new_peer_id() -> str:
        return f"anon-guest-{secrets.token_hex(4)}:quest"

    @staticmethod
    def from_json(spec: dict, index: int, avatars: list[str]) -> "Guest":
        """The `index`th guest of a room as a test or a script describes it; every key may be left out. Its avatar
        defaults to the first of `avatars`, else to the client's own default. Raises ValueError."""
        if not isinstance(spec, dict) or set(spec) - SPEC_KEYS:
            raise ValueError("a guest is described by " + ", ".join(sorted(SPEC_KEYS)))
        if index >= MAX_GUESTS:
            raise ValueError(f"a room seats at most {MAX_GUESTS} guests")
        name = clean_name(spec.get("display_name", "")) or f"Guest {index + 1}"
        avatar = spec.get("avatar", avatars[0] if avatars else "")
        if not isinstance(avatar, str) or len(avatar) > MAX_AVATAR_REFERENCE:
            raise ValueError("'avatar' is an avatar reference: a pool key, a URL or a file name")
        voice_kind = spec.get("voice", "speech")
        if voice_kind not in VOICES:
            raise ValueError("'voice' is one of " + ", ".join(VOICES))
        greet = spec.get("greet", True)
        if not isinstance(greet, bool):
            raise ValueError("'greet' is true or false")
        x, y, z = DEFAULT_PLACE
        place = _point(spec["place"], "place") if "place" in spec else (x - GUEST_SPACING_METRES * index, y, z)
        look_at = _point(spec["look_at"], "look_at") if "look_at" in spec else DEFAULT_LOOK_AT
        hertz = _number(spec, "hertz", *PITCH_RANGE_HZ, DEFAULT_PITCH_HZ[index % len(DEFAULT_PITCH_HZ)])
        amplitude = _number(spec, "amplitude", 0.0, 1.0, 0.3)
        return Guest(Guest.new_peer_id(), name, avatar, voice_kind, place, look_at, greet, hertz, amplitude)

    def body_at(self, t: float) -> tuple[tuple, float]:
        """Where the guest's feet are at `t` seconds, and how fast they move."""
        phase = 2 * math.pi * t / SWAY_SECONDS
        yaw = self.facing()
        side = (math.cos(yaw), -math.sin(yaw))  # the guest's right, on the floor
        offset = SWAY_METRES * math.sin(phase)
        x, y, z = self.place
        speed = abs(SWAY_METRES * math.cos(phase) * 2 * math.pi / SWAY_SECONDS)
        return (x + side[0] * offset, y, z + side[1] * offset), speed

    def facing(self) -> float:
        return math.atan2(self.look_at[0] - self.place[0], self.look_at[2] - self.place[2])

    def pose_packet(self, t: float) -> bytes:
        (x, y, z), speed = self.body_at(t)
        yaw = self.facing() + 0.25 * math.sin(2 * math.pi * t / 5.0)
        head = (x, y + EYE_HEIGHT + 0.02 * math.sin(2 * math.pi * t / 3.0), z, *yaw_quaternion(yaw, 0.08))
        hands = []
        for sign in (-1, 1):
            swing = 0.12 * math.sin(2 * math.pi * t / 2.2 + (0 if sign < 0 else math.pi))
            forward, side = 0.12 + swing, 0.22 * sign
            hx = x + math.sin(yaw) * forward + math.cos(yaw) * side
            hz = z + math.cos(yaw) * forward - math.sin(yaw) * side
            hands.append((hx, y + 0.95, hz, *yaw_quaternion(yaw)))
        body = pose_body(head, hands[0], hands[1], (0, 40, 0, 0, 40, 0), y, speed)
        return frames.peer_prefixed(KIND_POSES, self.peer_id, body)

    def emote_packet(self, key: str, ms: float) -> bytes:
        self.emotes_sent += 1
        return frames.peer_prefixed(KIND_EMOTE, self.peer_id, frames.compact_json({"key": key, "ms": ms}))

    def to_json(self) -> dict:
        return {
            "peer_id": self.peer_id,
            "display_name": self.display_name,
            "avatar": self.avatar,
            "voice": self.voice_kind,
            "hertz": self.hertz,
            "amplitude": self.amplitude,
            "place": list(self.place),
            "look_at": list(self.look_at),
            "greet": self.greet,
            "emotes_sent": self.emotes_sent,
        }
