"""The room's host drives the host PC's desktop from a window with the mouse, as the laser: the first click on the
screen takes control, clicks land where they were aimed, drags and the wheel show on the streamed desktop, and the
host's cursor comes back as an arrow over the picture. A guest's clicks send nothing."""

import os
import re
import shutil
import subprocess
import time
import urllib.request
from pathlib import Path

import pytest

from harness import DebugChannel, wait_until

BOOT_TIMEOUT = 60.0
JOIN_TIMEOUT = 60.0
STEP_TIMEOUT = 20.0
PRESS_SECONDS = 0.15
WINDOW = (1280, 720)
# The window's view: 60 degrees high, from the head straight along +z.
TAN_HALF_FOV = 0.5773503
# The session's screen before a world brings one: its centre and size, facing the spawn.
SCREEN_CENTRE = (0.0, 1.7, 3.9)
SCREEN_SIZE = (3.2, 1.8)
# The head of the window's headset, standing at the rig's spawn in the fallback room.
EYE = (0.0, 1.6, 0.0)
CORNER_INSET = 0.03
UV_TOLERANCE = 0.012
WHEEL_GAP_SECONDS = 0.6


def pixel_of(eye, uv):
    """Where the point of the screen with those coordinates shows in the window, seen from `eye`."""
    x = SCREEN_CENTRE[0] + (uv[0] - 0.5) * SCREEN_SIZE[0] - eye[0]
    y = SCREEN_CENTRE[1] + (0.5 - uv[1]) * SCREEN_SIZE[1] - eye[1]
    z = SCREEN_CENTRE[2] - eye[2]
    aspect = WINDOW[0] / WINDOW[1]
    px = (x / z / (TAN_HALF_FOV * aspect) + 1) / 2 * WINDOW[0]
    py = (1 - y / z / TAN_HALF_FOV) / 2 * WINDOW[1]
    return round(px), round(py)


class Mouse:
    def __init__(self, display: str, window: str):
        self._env = {"DISPLAY": display, "PATH": "/usr/bin:/bin"}
        self.window = window

    def run(self, *args: str) -> str:
        return subprocess.run(["xdotool", *args], env=self._env, capture_output=True, text=True).stdout.strip()

    def move(self, point) -> None:
        self.run("mousemove", "--window", self.window, str(point[0]), str(point[1]))
        time.sleep(PRESS_SECONDS)

    def click(self, point, button: str = "1") -> None:
        self.move(point)
        self.run("mousedown", button)
        time.sleep(PRESS_SECONDS)
        self.run("mouseup", button)
        time.sleep(PRESS_SECONDS)


def windows(display: str) -> list[str]:
    env = {"DISPLAY": display, "PATH": "/usr/bin:/bin"}
    found = subprocess.run(["xdotool", "search", "--name", "QUAMEL"], env=env, capture_output=True, text=True)
    return found.stdout.split()


def desktop(standin) -> dict:
    [room] = [room for room in standin.call("GET", "/_standin/host")["rooms"] if room["code"] == "123456"]
    return room


def button_ops(standin, action: str) -> list[dict]:
    return [op for op in desktop(standin)["desktop"]["applied"] if op["op"] == "b" and op["action"] == action]


def keep(shots: Path | None, name: str, data: bytes) -> None:
    if shots:
        (shots / name).write_bytes(data)


@pytest.fixture
def desk_tools():
    if not shutil.which("xdotool"):
        pytest.skip("no xdotool")


def join_in_window(launch, display, known_windows):
    client = launch(display="window", env={"DISPLAY": display})
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    mark = client.mark()
    DebugChannel(client.instance_dir).send("join 123456")
    client.wait_for_log(r"\[RoomSession\] transforms DC open", timeout=JOIN_TIMEOUT, since=mark)
    client.wait_for_log(r"\[DesktopScreenSurface\] (texture received #1|track already had texture)",
                        timeout=JOIN_TIMEOUT, since=mark)
    window = wait_until(lambda: [w for w in windows(display) if w not in known_windows], BOOT_TIMEOUT, "the window")
    return client, window[0], mark


def test_the_host_clicks_each_corner_drags_scrolls_and_a_guest_sends_nothing(
    launch, standin, x_server, desk_tools, tmp_path
):
    shots = Path(os.environ["QUAMEL_TEST_PICTURES"]) if os.environ.get("QUAMEL_TEST_PICTURES") else None
    if shots:
        shots.mkdir(parents=True, exist_ok=True)
    host, window, mark = join_in_window(launch, x_server, [])
    mouse = Mouse(x_server, window)
    mouse.run("windowfocus", "--sync", window)
    channel = DebugChannel(host.instance_dir)

    # Before control is taken: the arrow and its hint over the picture, away from the host's own cursor.
    mouse.move(pixel_of(EYE, (0.3, 0.6)))
    time.sleep(1.0)
    channel.send("screenshot hostinput-hint")
    shot = host.instance_dir / "hostinput-hint.png"
    wait_until(shot.exists, STEP_TIMEOUT, "the screenshot")
    keep(shots, "hostinput-client-hint.png", shot.read_bytes())

    mouse.click(pixel_of(EYE, (0.5, 0.5)))
    host.wait_for_log(r"\[HostInputClient:focus\] ARMED", timeout=STEP_TIMEOUT, since=mark)
    corners = [(CORNER_INSET, CORNER_INSET), (1 - CORNER_INSET, CORNER_INSET),
               (1 - CORNER_INSET, 1 - CORNER_INSET), (CORNER_INSET, 1 - CORNER_INSET)]
    for corner in corners:
        mouse.click(pixel_of(EYE, corner))
    downs = wait_until(lambda: (lambda d: d if len(d) >= 5 else None)(button_ops(standin, "d")), STEP_TIMEOUT,
                       "five presses at the host")
    assert downs[0]["btn"] == 0 and abs(downs[0]["x"] - 0.5) < UV_TOLERANCE and abs(downs[0]["y"] - 0.5) < UV_TOLERANCE
    for press, corner in zip(downs[1:], corners):
        assert abs(press["x"] - corner[0]) < UV_TOLERANCE and abs(press["y"] - corner[1]) < UV_TOLERANCE, (press, corner)
    ups = button_ops(standin, "u")
    assert len(ups) == 5 and all(up["btn"] == 0 for up in ups)

    # A drag across the lower half, and the wheel over the list.
    start, end = pixel_of(EYE, (0.15, 0.75)), pixel_of(EYE, (0.6, 0.75))
    mouse.move(start)
    mouse.run("mousedown", "1")
    for step in range(1, 13):
        mouse.run("mousemove", "--window", window, str(start[0] + (end[0] - start[0]) * step // 12), str(start[1]))
        time.sleep(0.05)
    time.sleep(PRESS_SECONDS)
    mouse.run("mouseup", "1")
    mouse.move(pixel_of(EYE, (0.83, 0.55)))
    # Each notch holds the stick down a moment; the next one comes once it is back at rest.
    for _ in range(4):
        mouse.run("click", "5")
        time.sleep(WHEEL_GAP_SECONDS)
    wait_until(lambda: desktop(standin)["desktop"]["scroll"] >= 3, STEP_TIMEOUT,
               "the list scrolled: " + str([op for op in desktop(standin)["desktop"]["applied"] if op["op"] == "s"]))
    applied = desktop(standin)["desktop"]["applied"]
    assert any(op["op"] == "m" and 0.3 < op["x"] < 0.5 for op in applied), "the drag moved the cursor"
    assert desktop(standin)["desktop"]["held"] == []

    # The streamed desktop shows the drag's stroke and the scrolled list; the client's view shows it too.
    with urllib.request.urlopen(standin.url + "/_standin/host/desktop.png", timeout=10) as reply:
        keep(shots, "hostinput-standin-desktop.png", reply.read())
    time.sleep(1.0)
    channel.send("screenshot hostinput-armed")
    shot = host.instance_dir / "hostinput-armed.png"
    wait_until(shot.exists, STEP_TIMEOUT, "the screenshot")
    keep(shots, "hostinput-client-armed.png", shot.read_bytes())

    # A guest in a window of its own clicks the screen: nothing reaches the host.
    before = len(desktop(standin)["desktop"]["applied"])
    guest, guest_window, guest_mark = join_in_window(launch, x_server, [window])
    guest_mouse = Mouse(x_server, guest_window)
    guest_mouse.run("windowfocus", "--sync", guest_window)
    for corner in [(0.5, 0.5)] + corners:
        guest_mouse.click(pixel_of(EYE, corner))
    guest.wait_for_log(r"\[HostInputClient:diag\] not local-host", timeout=STEP_TIMEOUT, since=guest_mark)
    time.sleep(1.0)
    sessions = desktop(standin)["sessions"]
    [guest_session] = [s for s in sessions if s["user_id"] == guest.anon_id]
    assert all(packet["kind"] != 9 for packet in guest_session["packets"])
    assert len(desktop(standin)["desktop"]["applied"]) == before
    assert not re.search(r"\[HostInputClient:focus\] ARMED", "\n".join(guest.lines[guest_mark:]))
    # Two windows drawn in software share the processor: one ends at a time, each in its 2 s.
    guest.stop()
    host.stop()
