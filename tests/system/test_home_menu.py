"""The Home menu in a window, with the mouse and the keyboard alone, as a user at a desk drives it: M opens it, the
ray renames the user, accepts a friend, sets the comfort options and joins a room by a typed code."""

import json
import math
import shutil
import subprocess
import time

import pytest

from harness import DebugChannel, wait_until
from test_screenshots import png_pixels

BOOT_TIMEOUT = 60.0
STEP_TIMEOUT = 30.0
EXIT_SECONDS = 10.0

WINDOW = (1280, 720)
# The menu opens 1.3 m ahead of the eyes and 0.15 m below them, a canvas unit is 1.5 mm, and the window shows
# 60 degrees from top to bottom; the head starts level, facing the menu.
MENU_DISTANCE = 1.3
MENU_DROP = 0.15
UNIT = 0.0015
CANVAS = (600, 600)
HALF_VIEW = math.radians(30)

# Control centres in canvas units from the menu's top left corner.
CHANGE_NAME = (494, 116)
JOIN_A_ROOM = (300, 200)
FRIENDS = (442, 290)
TELEPORT = (481, 400)
SMOOTH_TURN = (280, 460)
BACK = (104, 552)
CODE_FIELD = (300, 206)
JOIN = (300, 342)
FIRST_ROW_ACCEPT = (406, 216)
FIRST_ROW_ACCEPT_EDGE = (364, 216)  # beside its word
BRAND_BAR = (300, 2)

BRAND = (232, 82, 107)
ACCEPT_GREEN = (56, 140, 87)
PRESS_SECONDS = 0.4  # long enough for a few frames of a sanitizer build drawn in software to see it held


def window_point(canvas_point):
    """Where a point of the menu shows in the window."""
    pixels_per_metre = WINDOW[1] / 2 / math.tan(HALF_VIEW) / MENU_DISTANCE
    right = (canvas_point[0] - CANVAS[0] / 2) * UNIT
    up = (CANVAS[1] / 2 - canvas_point[1]) * UNIT - MENU_DROP
    return round(WINDOW[0] / 2 + right * pixels_per_metre), round(WINDOW[1] / 2 - up * pixels_per_metre)


class Desk:
    """The mouse and keyboard of a virtual X server, on the client's window."""

    def __init__(self, display: str, channel: DebugChannel, shots):
        self._env = {"DISPLAY": display, "PATH": "/usr/bin:/bin"}
        self._channel = channel
        self._shots = shots
        self._count = 0
        self.window = wait_until(lambda: self._xdotool("search", "--name", "QUAMEL"), BOOT_TIMEOUT, "the window")
        self.window = self.window.split()[0]
        self._xdotool("windowfocus", "--sync", self.window)

    def _xdotool(self, *args: str) -> str:
        return subprocess.run(["xdotool", *args], env=self._env, capture_output=True, text=True).stdout.strip()

    def _hold(self, down: str, up: str, what: str) -> None:
        self._xdotool(down, what)
        time.sleep(PRESS_SECONDS)
        self._xdotool(up, what)
        time.sleep(PRESS_SECONDS)

    def key(self, name: str) -> None:
        self._hold("keydown", "keyup", name)

    def type(self, text: str) -> None:
        self._xdotool("type", "--delay", "60", text)

    def click(self, canvas_point) -> None:
        x, y = window_point(canvas_point)
        self._xdotool("mousemove", "--window", self.window, str(x), str(y))
        time.sleep(PRESS_SECONDS)
        self._hold("mousedown", "mouseup", "1")

    def look(self, name: str):
        """The view now, as the rows of a picture that is also kept under `name`."""
        self._count += 1
        shot = f"{self._count:02d}-{name}"
        self._channel.send(f"screenshot {shot}")
        path = self._channel.cmd_path.parent / f"{shot}.png"
        wait_until(path.exists, STEP_TIMEOUT, f"the screenshot {shot}")
        shutil.copy(path, self._shots / path.name)
        return png_pixels(path)[2]

    def shows(self, canvas_point, colour, name: str) -> None:
        """Waits until the view shows about that colour at the point, keeping each picture under `name`."""
        x, y = window_point(canvas_point)

        def seen():
            pixel = self.look(name)[y][x * 4 : x * 4 + 3]
            return all(abs(a - b) <= 24 for a, b in zip(pixel, colour))

        wait_until(seen, STEP_TIMEOUT, f"{name}: colour {colour} at {x},{y}")


@pytest.fixture
def desk_tools():
    if not shutil.which("xdotool"):
        pytest.skip("no xdotool")


def test_a_user_at_a_desk_renames_befriends_sets_comfort_and_joins_by_code(
    launch, standin, x_server, desk_tools, tmp_path
):
    client = launch(display="window", env={"DISPLAY": x_server})
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    me = client.anon_id
    shots = tmp_path / "shots"
    shots.mkdir()
    desk = Desk(x_server, DebugChannel(client.instance_dir), shots)
    # Home has run a while once it answers: the menu only opens for a key that goes down after it started.
    desk.look("home")

    desk.key("m")
    desk.shows(BRAND_BAR, BRAND, "menu-open")

    opened = client.mark()
    desk.click(CHANGE_NAME)
    # Keys typed before the keyboard is there go nowhere, as they would for anyone.
    client.wait_for_log(r"\[SystemKeyboard\] opened", since=opened, timeout=STEP_TIMEOUT)
    # The keyboard opens with the name there is, "Player-" and four letters.
    for _ in range(len("Player-0000")):
        desk.key("BackSpace")
    desk.type("Desk Tester")
    desk.key("Return")
    wait_until(
        lambda: standin.call("GET", "/api/me/profile", anon_id=me)["display_name"] == "Desk Tester",
        STEP_TIMEOUT,
        "the new name at the backend",
    )

    desk.click(TELEPORT)
    desk.click(SMOOTH_TURN)
    prefs = client.data_dir / "prefs.json"
    wanted = {"quamel.comfort.turn": "smooth", "quamel.comfort.locomotion": "teleport"}
    wait_until(
        lambda: wanted.items() <= json.loads(prefs.read_text())["strings"].items(),
        STEP_TIMEOUT,
        "the comfort choices stored",
    )

    bee = "b" * 32
    standin.call("POST", "/api/me/profile", {"display_name": "Bee"}, anon_id=bee)
    standin.call("POST", "/api/friends/request", {"target_user_id": me, "target_display_name": "x"}, anon_id=bee,
                 expect=201)
    desk.click(FRIENDS)
    desk.shows(FIRST_ROW_ACCEPT_EDGE, ACCEPT_GREEN, "friend-request")
    desk.click(FIRST_ROW_ACCEPT)
    wait_until(
        lambda: [f["id"] for f in standin.call("GET", "/api/friends", anon_id=bee)["items"]] == [me],
        STEP_TIMEOUT,
        "the friendship at the backend",
    )

    desk.click(BACK)
    desk.click(JOIN_A_ROOM)
    opened = client.mark()
    desk.click(CODE_FIELD)
    client.wait_for_log(r"\[SystemKeyboard\] opened", since=opened, timeout=STEP_TIMEOUT)
    desk.type("123456")
    desk.key("Return")
    mark = client.mark()
    desk.click(JOIN)
    client.wait_for_log(r"\[Scene\] loaded InRoom", since=mark, timeout=STEP_TIMEOUT)
    client.wait_for_log(r"\[HomeMenu\] pre-warm: /api/rooms/join cached for code=123456 \(host_online=True\)",
                        since=mark, timeout=STEP_TIMEOUT)
    assert json.loads(prefs.read_text())["strings"]["quamel.join.code"] == "123456"
    # How fast the client ends is the display tests' business; a long session of a sanitizer build takes longer.
    client.stop(timeout=EXIT_SECONDS)
