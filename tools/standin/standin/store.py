"""What the backend knows: users, friendships, friend requests, blocks, rooms and presence.

All of it lives in memory and is lost when the process ends. The store knows nothing of HTTP; a refused
operation raises `ApiError`, which the web layer turns into a status and a JSON error body.

A user exists from its first authenticated call. It counts as online while its last call is less than
`online_window` seconds old; the client's log forwarder posts every few seconds, so a running client stays
online and one that has ended drops off within the window. A user's room is the room it last joined, and it
is reported only while the user is online: the backend hears of joins but not of leaving.
"""

from __future__ import annotations

import secrets
import time
import unicodedata
from collections import OrderedDict
from dataclasses import dataclass
from datetime import datetime, timezone
from typing import Callable

ONLINE_WINDOW_SECONDS = 60.0
HOSTED_ROOM_CODE = "123456"
MAX_NAME_UNITS = 32  # UTF-16 code units, as the client counts them
MAX_SIGNAL_GRANTS = 10_000


class ApiError(Exception):
    """A refused request: the HTTP status, a short dotted code and a sentence for people."""

    def __init__(self, status: int, code: str, message: str):
        super().__init__(message)
        self.status = status
        self.code = code
        self.message = message


@dataclass
class User:
    id: str
    display_name: str = ""
    last_seen: float | None = None
    room_code: str = ""


@dataclass
class Room:
    code: str
    host_user_id: str = ""
    world_id: str = ""


@dataclass(frozen=True)
class SignalGrant:
    """What one join's signal token lets its holder do: speak for that user in that room, once."""

    user_id: str
    room_code: str
    peer_id: str


def timestamp(seconds: float | None) -> str:
    """ISO 8601 in UTC with milliseconds, or "" for a time that never was."""
    if seconds is None:
        return ""
    moment = datetime.fromtimestamp(seconds, tz=timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z"


def utf16_units(text: str) -> int:
    return len(text.encode("utf-16-le")) // 2


def has_control_characters(text: str) -> bool:
    return any(unicodedata.category(character) == "Cc" for character in text)


def clean_join_name(raw: str) -> str:
    """The name a join carries, made presentable; a join is never refused for its name."""
    name = "".join(c for c in raw.strip() if unicodedata.category(c) != "Cc")
    while utf16_units(name) > MAX_NAME_UNITS:
        name = name[:-1]
    return name


class Backend:
    def __init__(
        self,
        clock: Callable[[], float] = time.time,
        online_window: float = ONLINE_WINDOW_SECONDS,
        room_codes: tuple[str, ...] = (HOSTED_ROOM_CODE,),
        world_id: str = "",
    ):
        self._clock = clock
        self.online_window = online_window
        self._room_codes = room_codes
        # The world each room shows until its host switches to another; a reset goes back to it.
        self._world_id = world_id
        # Whether the host PC runs; the application hands in its host's answer.
        self.host_online: Callable[[], bool] = lambda: True
        self.reset()

    def reset(self) -> None:
        self.users: dict[str, User] = {}
        self.rooms = {code: Room(code, world_id=self._world_id) for code in self._room_codes}
        # (from, to) -> (created at, the name the sender gave the target)
        self._requests: dict[tuple[str, str], tuple[float, str]] = {}
        self._friendships: dict[frozenset[str], float] = {}
        self._blocks: dict[tuple[str, str], float] = {}
        self._signal_grants: OrderedDict[str, SignalGrant] = OrderedDict()

    # Callers and presence

    def touch(self, user_id: str) -> User:
        user = self.users.get(user_id)
        if user is None:
            user = self.users[user_id] = User(user_id)
        user.last_seen = self._clock()
        return user

    def is_online(self, user: User) -> bool:
        return user.last_seen is not None and self._clock() - user.last_seen < self.online_window

    def _known(self, user_id: str) -> User:
        user = self.users.get(user_id)
        if user is None:
            raise ApiError(404, "user.not_found", "no user with that id")
        return user

    def _other(self, caller_id: str, other_id: str) -> User:
        other = self._known(other_id)
        if other_id == caller_id:
            raise ApiError(400, "user.self", "that is your own id")
        return other

    def _name_of(self, user: User, hint: str = "") -> str:
        return user.display_name or hint or "Player-" + user.id[:4].upper()

    def _presence(self, user: User) -> dict:
        online = self.is_online(user)
        return {
            "is_online": online,
            "current_room_code": user.room_code if online else "",
            "last_seen_at": timestamp(user.last_seen),
        }

    # profile

    def profile(self, user_id: str) -> dict:
        user = self._known(user_id)
        return {"id": user.id, "display_name": user.display_name}

    def set_display_name(self, user_id: str, raw: str) -> dict:
        name = raw.strip()
        if not name or has_control_characters(name) or utf16_units(name) > MAX_NAME_UNITS:
            raise ApiError(400, "profile.bad_name", f"a name is 1 to {MAX_NAME_UNITS} characters without control codes")
        self._known(user_id).display_name = name
        return self.profile(user_id)

    # friends

    def _are_friends(self, a: str, b: str) -> bool:
        return frozenset((a, b)) in self._friendships

    def _either_blocked(self, a: str, b: str) -> bool:
        return (a, b) in self._blocks or (b, a) in self._blocks

    def _befriend(self, a: str, b: str) -> None:
        self._requests.pop((a, b), None)
        self._requests.pop((b, a), None)
        self._friendships[frozenset((a, b))] = self._clock()

    def request_friend(self, caller_id: str, target_id: str, target_name: str) -> str:
        """Returns "requested", or "accepted" when the target had already asked the caller."""
        self._other(caller_id, target_id)
        if self._either_blocked(caller_id, target_id):
            raise ApiError(403, "friend.blocked", "one of you has blocked the other")
        if self._are_friends(caller_id, target_id):
            raise ApiError(409, "friend.already", "you are friends already")
        if (target_id, caller_id) in self._requests:
            self._befriend(caller_id, target_id)
            return "accepted"
        self._requests.setdefault((caller_id, target_id), (self._clock(), target_name.strip()))
        return "requested"

    def accept(self, caller_id: str, requester_id: str) -> None:
        self._other(caller_id, requester_id)
        if (requester_id, caller_id) not in self._requests:
            raise ApiError(404, "friend.no_request", "that user has not asked you")
        self._befriend(caller_id, requester_id)

    def drop_request(self, caller_id: str, other_id: str) -> None:
        """Declines the other's request or withdraws the caller's own."""
        self._other(caller_id, other_id)
        incoming = self._requests.pop((other_id, caller_id), None)
        outgoing = self._requests.pop((caller_id, other_id), None)
        if incoming is None and outgoing is None:
            raise ApiError(404, "friend.no_request", "no request between you")

    def unfriend(self, caller_id: str, other_id: str) -> None:
        self._other(caller_id, other_id)
        if self._friendships.pop(frozenset((caller_id, other_id)), None) is None:
            raise ApiError(404, "friend.not_friends", "you are not friends")

    def friends(self, caller_id: str) -> list[dict]:
        items = []
        for pair in self._friendships:  # in the order the friendships began
            if caller_id not in pair:
                continue
            (other_id,) = pair - {caller_id}
            other = self.users[other_id]
            items.append({"id": other.id, "display_name": self._name_of(other), **self._presence(other)})
        return items

    def pending(self, caller_id: str) -> list[dict]:
        items = []
        for (from_id, to_id), (created_at, target_name) in self._requests.items():
            if caller_id not in (from_id, to_id):
                continue
            by_me = from_id == caller_id
            other = self.users[to_id if by_me else from_id]
            items.append(
                {
                    "id": other.id,
                    "display_name": self._name_of(other, target_name if by_me else ""),
                    "created_at": timestamp(created_at),
                    "requested_by_me": by_me,
                }
            )
        return items

    def presence_of(self, caller_id: str, user_ids: list[str]) -> list[dict]:
        """Presence of the caller and its friends among the ids; other ids are left out, unanswered."""
        items = []
        for user_id in dict.fromkeys(user_ids):
            user = self.users.get(user_id)
            if user is None or not (user_id == caller_id or self._are_friends(caller_id, user_id)):
                continue
            items.append({"user_id": user_id, **self._presence(user)})
        return items

    # Blocks

    def block(self, caller_id: str, other_id: str) -> None:
        self._other(caller_id, other_id)
        self._friendships.pop(frozenset((caller_id, other_id)), None)
        self._requests.pop((caller_id, other_id), None)
        self._requests.pop((other_id, caller_id), None)
        self._blocks.setdefault((caller_id, other_id), self._clock())

    def unblock(self, caller_id: str, other_id: str) -> None:
        self._other(caller_id, other_id)
        if self._blocks.pop((caller_id, other_id), None) is None:
            raise ApiError(404, "block.not_blocked", "you have not blocked that user")

    # Rooms

    def join(
        self, caller_id: str, room_code: str, device_kind: str, display_name: str, signaling_url: str = ""
    ) -> dict:
        """The join ticket, with a signal token of its own. A room's host is the first user who joins it."""
        room = self.rooms.get(room_code)
        if room is None:
            raise ApiError(404, "room.not_found", "no room with that code")
        user = self._known(caller_id)
        if not user.display_name:
            user.display_name = clean_join_name(display_name)
        if not room.host_user_id:
            room.host_user_id = caller_id
        user.room_code = room_code
        peer_id = f"anon-{caller_id}:{device_kind}"
        return {
            "signaling_url": signaling_url,
            "signal_token": self._grant_signal(SignalGrant(caller_id, room.code, peer_id)),
            "ice_servers": [],
            "room_code": room.code,
            "peer_id": peer_id,
            "host_online": bool(room.host_user_id) and self.host_online(),
            "host_user_id": room.host_user_id,
            "world_id": room.world_id,
        }

    def _grant_signal(self, grant: SignalGrant) -> str:
        token = secrets.token_urlsafe(24)
        self._signal_grants[token] = grant
        while len(self._signal_grants) > MAX_SIGNAL_GRANTS:
            self._signal_grants.popitem(last=False)
        return token

    def redeem_signal_token(self, token: str, room_code: str) -> SignalGrant:
        """The grant of a token for that room, used up by this call; a token of another room is refused and kept."""
        grant = self._signal_grants.get(token)
        if grant is None:
            raise ApiError(401, "signal.bad_token", "the signal token is unknown or used")
        if grant.room_code != room_code:
            raise ApiError(403, "signal.wrong_room", "the signal token is for another room")
        del self._signal_grants[token]
        return grant

    def display_name(self, user_id: str) -> str:
        user = self.users.get(user_id)
        return self._name_of(user) if user else ""

    # Inspection

    def snapshot(self) -> dict:
        return {
            "online_window_seconds": self.online_window,
            "users": [
                {"id": user.id, "display_name": user.display_name, **self._presence(user)}
                for user in self.users.values()
            ],
            "friendships": [sorted(pair) for pair in self._friendships],
            "requests": [{"from": a, "to": b} for a, b in self._requests],
            "blocks": [{"blocker": a, "blocked": b} for a, b in self._blocks],
            "rooms": [
                {"code": room.code, "host_user_id": room.host_user_id, "world_id": room.world_id}
                for room in self.rooms.values()
            ],
        }
