"""Joining the stand-in's room from the real client: the whole road to an open channel and the host's desktop, and
the ways a join fails and goes back Home."""

import json
import re
from typing import Callable, NamedTuple

import pytest

from harness import DebugChannel, Launcher, StandIn, wait_until

BOOT_TIMEOUT = 60.0
JOIN_TIMEOUT = 60.0
KIND_PEER_IDENTITY = 30
# The failure shows for this long before the client goes back Home.
RETURN_HOME_SECONDS = 4.5
TONE_AMPLITUDE = 0.4
FIRST_PICTURE_SECONDS = 5


def join(launch, code, env=None):
    client = launch(env=env)
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    mark = client.mark()
    DebugChannel(client.instance_dir).send(f"join {code}")
    client.wait_for_log(r"\[Scene\] loaded InRoom", since=mark)
    return client, mark


def host_session(standin):
    """The host PC's one session of room 123456, once it has one."""

    def found():
        rooms = [room for room in standin.call("GET", "/_standin/host")["rooms"] if room["code"] == "123456"]
        return rooms[0]["sessions"][0] if rooms and rooms[0]["sessions"] else None

    return wait_until(found, JOIN_TIMEOUT, "the host's session")


@pytest.mark.parametrize("codec", ["vp8", "h264"])
def test_a_join_opens_the_channels_the_host_hears_the_tone_and_its_desktop_reaches_the_screen(launch, standin, codec):
    standin.call("POST", "/_standin/host", {"video_codec": codec})
    # SDL's dummy driver is a microphone, and the tone stands in for a voice.
    client, mark = join(launch, "123456", env={"SDL_AUDIODRIVER": "dummy", "QUAMEL_SIM_TONE": "1"})
    me = client.anon_id

    client.wait_for_log(r"\[RoomSession\] transforms DC open", timeout=JOIN_TIMEOUT, since=mark)
    client.wait_for_log(r"\[RoomStateSync\] received room\.state \(\d+B\) world= host=anon-" + me + ":pc", since=mark)
    client.wait_for_log(r"\[RoomCast\] OnRemoteVideoTrack stream_id=quamel-desktop screenSurfaceNull=False", since=mark)
    # Well before the sender's next key frame of its own: a stream that starts without one asks for it.
    # The first picture shows as it arrives, or as the screen binds when it came during a long frame.
    client.wait_for_log(r"\[DesktopScreenSurface\] (texture received #1 1280x720|track already had texture 1280x720 "
                        r"at bind-time)", timeout=FIRST_PICTURE_SECONDS, since=mark)

    steps = [m.group(1) for m in map(re.compile(r"\[RoomSession:t\] \S+Z (\S+)").search, client.lines[mark:]) if m]
    assert steps == [
        "signal.connect.begin",
        "signal.connect.done",
        "mic.publish.begin",
        "mic.start.begin",
        "mic.start.done",
        "mic.publish.done",
        "offer.created",
        "offer.setlocal.done",
        "offer.sent",
    ]
    assert any("[RoomSession] mic published (enabled=True)" in line for line in client.lines[mark:])

    # The host hears who joined: the identity packet names the ticket's peer id.
    def identities():
        packets = host_session(standin)["packets"]
        return [p for p in packets if p["kind"] == KIND_PEER_IDENTITY and p["channel"] == "transforms"]

    [first, *_] = wait_until(identities, JOIN_TIMEOUT, "the identity packet at the host")
    assert json.loads(first["payload"])["peer_id"] == f"anon-{me}:quest"

    heard = wait_until(lambda: host_session(standin)["microphone"]["heard_tone"], JOIN_TIMEOUT, "the host to hear")
    assert host_session(standin)["problems"] == [], "the offer carries the codec and the host sends in it"
    assert heard and host_session(standin)["microphone"]["tone_level"] == pytest.approx(TONE_AMPLITUDE, abs=0.1)
    assert not any("connect failed" in line for line in client.lines[mark:])


def shows_error_and_goes_home(client, mark, raw, shown, timeout=JOIN_TIMEOUT):
    failed = client.wait_for_log(r"\[RoomSession\] connect failed \((.*)\) — showing error \+ returning Home",
                                 timeout=timeout, since=mark)
    assert re.search(raw, failed.group(1)), failed.group(1)
    client.wait_for_log(r'\[ConnectingOverlay\] showing error "' + re.escape(shown) + '"', since=mark)
    left = client.mark()
    client.wait_for_log(r"\[RoomSession\] connection torn down", since=mark)
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=RETURN_HOME_SECONDS + 10, since=left)


def test_an_unknown_code_says_so_and_goes_home(launch, standin):
    client, mark = join(launch, "999999")
    shows_error_and_goes_home(client, mark, "room.not_found|404", r"That room code isn't valid.\nReturning home…")


def host_offline(standin):
    standin.call("POST", "/_standin/host", {"online": False})


def signaling_refused(standin):
    standin.fault(status=403, path_prefix="/signal")


def host_mode(mode):
    return lambda standin: standin.call("POST", "/_standin/host", {"mode": mode})


TIMED_OUT = "Couldn't reach the room — timed out."
LOST = r"Connection lost.\nReturning home…"
# The watchdog gives a join this long to connect, and a connection that hears nothing is lost after this.
WATCHDOG_SECONDS = 20
SILENCE_SECONDS = 15


class Failure(NamedTuple):
    """How the host lets a join down: what the stand-in is told before the join and once the channel is open, the
    raw failure, the message shown, whether the offer went out first, how long the failure may take to come, and
    what the connection said of it."""

    before: Callable | None
    after_connect: Callable | None
    raw: str
    shown: str
    offer_sent: bool = True
    within: float = JOIN_TIMEOUT
    why: str | None = None


SILENCE = r"\[PeerConnection\] failed: nothing arrived from the peer for too long"
FAILURES = {
    "host offline": Failure(host_offline, None, r"^The host isn't online right now\.$",
                            r"The host isn't online right now.\nReturning home…", offer_sent=False),
    "signaling refused": Failure(signaling_refused, None, r"403", r"Couldn't join the room.\nReturning home…",
                                 offer_sent=False),
    "no answer": Failure(host_mode("silent"), None, "^" + re.escape(TIMED_OUT) + "$", TIMED_OUT + r"\nReturning home…",
                         within=WATCHDOG_SECONDS + 15),
    # A host that closes is noticed at once, not only when the silence runs out.
    "host closed": Failure(None, host_mode("close"), r"^connection lost$", LOST,
                           why=r"\[PeerConnection\] failed: (?!nothing arrived)"),
    "host vanished": Failure(None, host_mode("vanish"), r"^connection lost$", LOST, within=SILENCE_SECONDS + 15,
                             why=SILENCE),
}


@pytest.mark.parametrize("case", FAILURES)
def test_a_join_the_host_lets_down_says_why_and_goes_home(launch, standin, case):
    failure = FAILURES[case]
    if failure.before:
        failure.before(standin)
    client, mark = join(launch, "123456")
    if failure.after_connect:
        client.wait_for_log(r"\[RoomSession\] transforms DC open", timeout=JOIN_TIMEOUT, since=mark)
        failure.after_connect(standin)
    shows_error_and_goes_home(client, mark, failure.raw, failure.shown, timeout=failure.within)
    if failure.why:
        assert any(re.search(failure.why, line) for line in client.lines[mark:]), client.tail()
    else:
        assert not any("[RoomSession] pc state -> Connected" in line for line in client.lines[mark:])
    offered = any("[RoomSession:t]" in line and "offer.sent" in line for line in client.lines[mark:])
    assert offered == failure.offer_sent

WORLD_BYTES = 50 * 1024 * 1024
# The host sends a world in chunks of 48 KiB; this many is well under way and far from the end.
CHUNKS_UNDER_WAY = 40
HOME_WITHIN_SECONDS = 10


def big_world(standin):
    standin.call("POST", "/_standin/host/send_world", {"id": "big"})
    wait_until(lambda: host_session(standin)["world_chunks_sent"] >= CHUNKS_UNDER_WAY, JOIN_TIMEOUT,
               "the world to be under way")


# Where in a join the user leaves: the line the client logs there, and what else happens first.
LEAVING_STAGES = {
    "room loaded": (None, None),
    "ticket": (r"\[RoomSession\] joining signal=", None),
    "signaling": (r"\[RoomSession:t\] \S+Z signal\.connect\.done", None),
    "channel open": (r"\[RoomSession\] transforms DC open", None),
    "world transfer": (r"\[RoomSession\] transforms DC open", big_world),
}


@pytest.fixture
def worlds_standin(tmp_path):
    worlds = tmp_path / "worlds"
    worlds.mkdir()
    with open(worlds / "big.quamelworld", "wb") as archive:
        archive.truncate(WORLD_BYTES)  # zeros, without holding 50 MB here
    backend = StandIn.start(tmp_path, ["--worlds", str(worlds)])
    try:
        yield backend
    finally:
        backend.stop()


@pytest.mark.parametrize("stage", LEAVING_STAGES)
def test_leaving_at_any_stage_of_a_join_tears_down_once_and_exits_cleanly(client_exe, worlds_standin, tmp_path,
                                                                         stage):
    line, then = LEAVING_STAGES[stage]
    launcher = Launcher(client_exe, worlds_standin, tmp_path)
    try:
        client, mark = join(launcher, "123456")
        if line:
            client.wait_for_log(line, timeout=JOIN_TIMEOUT, since=mark)
        if then:
            then(worlds_standin)
        left = client.mark()
        DebugChannel(client.instance_dir).send("home")
        client.wait_for_log(r"\[Scene\] loaded Home", timeout=HOME_WITHIN_SECONDS, since=left)
        torn = [line for line in client.lines[mark:] if "[RoomSession] connection torn down" in line]
        assert len(torn) == 1, torn
        assert not any("connect failed" in line for line in client.lines[mark:])
        client.stop()  # SIGINT: exit 0 within 2 s, and no sanitizer report
    finally:
        launcher.close()
