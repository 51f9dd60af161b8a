"""Joining the stand-in's room from the real client: the whole road to an open channel and the host's desktop, and
the ways a join fails and goes back Home."""

import json
import re

import pytest

from harness import DebugChannel, wait_until

BOOT_TIMEOUT = 60.0
JOIN_TIMEOUT = 60.0
KIND_PEER_IDENTITY = 30
# The failure shows for this long before the client goes back Home.
RETURN_HOME_SECONDS = 4.5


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


def test_a_join_opens_the_channels_and_the_hosts_desktop_reaches_the_screen(launch, standin):
    # SDL's dummy driver is a microphone, and the tone stands in for a voice.
    client, mark = join(launch, "123456", env={"SDL_AUDIODRIVER": "dummy", "QUAMEL_SIM_TONE": "1"})
    me = client.anon_id

    client.wait_for_log(r"\[RoomSession\] transforms DC open", timeout=JOIN_TIMEOUT, since=mark)
    client.wait_for_log(r"\[RoomStateSync\] received room\.state \(\d+B\) world= host=anon-" + me + ":pc", since=mark)
    client.wait_for_log(r"\[RoomCast\] OnRemoteVideoTrack stream_id=quamel-desktop screenSurfaceNull=False", since=mark)
    client.wait_for_log(r"\[DesktopScreenSurface\] texture received #1 1280x720", since=mark)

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
    assert not any("connect failed" in line for line in client.lines[mark:])


def shows_error_and_goes_home(client, mark, raw, shown):
    failed = client.wait_for_log(r"\[RoomSession\] connect failed \((.*)\) — showing error \+ returning Home",
                                 timeout=JOIN_TIMEOUT, since=mark)
    assert re.search(raw, failed.group(1)), failed.group(1)
    client.wait_for_log(r'\[ConnectingOverlay\] showing error "' + re.escape(shown) + '"', since=mark)
    left = client.mark()
    client.wait_for_log(r"\[RoomSession\] connection torn down", since=mark)
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=RETURN_HOME_SECONDS + 10, since=left)


def test_an_unknown_code_says_so_and_goes_home(launch, standin):
    client, mark = join(launch, "999999")
    shows_error_and_goes_home(client, mark, "room.not_found|404", r"That room code isn't valid.\nReturning home…")


@pytest.mark.parametrize("case", ["host offline", "signaling refused"])
def test_a_join_that_cannot_reach_the_host_says_why_and_goes_home(launch, standin, case):
    if case == "host offline":
        standin.call("POST", "/_standin/host", {"online": False})
        raw, shown = r"^The host isn't online right now\.$", r"The host isn't online right now.\nReturning home…"
    else:
        standin.fault(status=403, path_prefix="/signal")
        raw, shown = r"403", r"Couldn't join the room.\nReturning home…"
    client, mark = join(launch, "123456")
    shows_error_and_goes_home(client, mark, raw, shown)
    assert not any("[RoomSession:t]" in line and "offer.sent" in line for line in client.lines[mark:])
