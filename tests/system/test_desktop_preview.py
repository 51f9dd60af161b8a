"""The desktop preview's controls in a real window under a virtual X server, with real key presses: the help shows
at start and H hides it, V switches to first person, W walks, Space jumps, a click captures the mouse and Esc
lets it go."""

import re
import shutil
import subprocess
import threading
import time
from pathlib import Path

import pytest

from harness import wait_until
from test_screenshots import keep_picture, png_pixels

START_TIMEOUT = 60.0
STEP_TIMEOUT = 20.0
PRESS_SECONDS = 0.15
# The help's box, in window pixels, and the status box at the top right.
HELP_BOX = (12, 12, 360, 220)
STATUS_WIDTH, STATUS_HEIGHT, MARGIN = 280, 30, 12
STATE = re.compile(r"\[Preview\] pos=\(([-\d.]+), ([-\d.]+), ([-\d.]+)\) third=(\w+) help=(\w+) captured=(\w+) "
                   r"grounded=(\w+) shot=(\d+)")


class Preview:
    def __init__(self, exe: Path, display: str, folder: Path):
        self.folder = folder
        # Mesa's driver leaves allocations behind at exit; the client's own build keeps it mapped to name them, and
        # this tool does not.
        self.env = {"DISPLAY": display, "PATH": "/usr/bin:/bin", "SDL_AUDIODRIVER": "dummy",
                    "XDG_DATA_HOME": str(folder / "xdg"), "ASAN_OPTIONS": "detect_leaks=0"}
        self.lines = []
        self.process = subprocess.Popen([str(exe), str(folder)], env=self.env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True, errors="replace")
        threading.Thread(target=self._pump, daemon=True).start()
        self.window = wait_until(lambda: self._xdotool("search", "--name", "QUAMEL"), START_TIMEOUT,
                                 "the window").split()[0]
        self._xdotool("windowfocus", "--sync", self.window)

    def _pump(self):
        for line in self.process.stdout:
            self.lines.append(line.rstrip("\n"))

    def _xdotool(self, *args):
        return subprocess.run(["xdotool", *args], env=self.env, capture_output=True, text=True).stdout.strip()

    def key(self, name, seconds=PRESS_SECONDS):
        self._xdotool("keydown", name)
        time.sleep(seconds)
        self._xdotool("keyup", name)
        time.sleep(PRESS_SECONDS)

    def click(self):
        self._xdotool("mousemove", "--window", self.window, "640", "400")
        self._xdotool("mousedown", "1")
        time.sleep(PRESS_SECONDS)
        self._xdotool("mouseup", "1")

    def state(self, since=0):
        for line in reversed(self.lines[since:]):
            match = STATE.search(line)
            if match:
                return match
        return None

    def until(self, what, check):
        """Waits for a state report that passes `check`, and then for the picture written with it."""
        mark = len(self.lines)
        match = wait_until(lambda: (m := self.state(mark)) and check(m) and m, STEP_TIMEOUT, what)
        shot = int(match.group(8))
        wait_until(lambda: (m := self.state()) and int(m.group(8)) > shot, STEP_TIMEOUT, "a picture taken after it")
        return match

    def picture(self, name):
        shot = self.folder / "preview.png"
        copy = self.folder / name
        shutil.copyfile(shot, copy)
        keep_picture(copy, name)
        return png_pixels(copy)

    def stop(self):
        self.process.terminate()
        return self.process.wait(timeout=10)


def bright(picture, box):
    width, _, rows = picture
    x0, y0, w, h = box
    return sum(1 for y in range(y0, y0 + h) for x in range(x0, min(x0 + w, width))
               if min(rows[y][x * 4: x * 4 + 3]) > 200)


@pytest.fixture
def preview_exe(client_exe):
    exe = Path(client_exe).parent / "tests" / "desktop_preview_window"
    if not exe.is_file():
        pytest.skip("the preview window was not built")
    if not shutil.which("xdotool"):
        pytest.skip("no xdotool")
    return exe


def test_the_preview_answers_real_keys_and_shows_its_help_and_status(preview_exe, x_server, tmp_path):
    preview = Preview(preview_exe, x_server, tmp_path)
    try:
        start = preview.until("the first report", lambda m: m.group(5) == "True")
        shown = preview.picture("preview-help.png")
        width = shown[0]
        status = (width - STATUS_WIDTH - MARGIN, MARGIN, STATUS_WIDTH, STATUS_HEIGHT)
        assert bright(shown, HELP_BOX) > 300, "the help's nine lines are written in white"
        assert bright(shown, status) > 40, "the status box says how to look around"

        preview.key("h")
        preview.until("the help hidden by H", lambda m: m.group(5) == "False")
        hidden = preview.picture("preview-no-help.png")
        assert bright(hidden, HELP_BOX) < bright(shown, HELP_BOX) / 4
        assert bright(hidden, status) > 40, "the status stays"

        preview.key("w", seconds=1.0)
        walked = preview.until("the walk", lambda m: float(m.group(3)) > float(start.group(3)) + 1)
        assert abs(float(walked.group(2))) < 0.01, "on the floor"

        preview.key("space")
        preview.until("the jump", lambda m: m.group(7) == "False")
        preview.until("the landing", lambda m: m.group(7) == "True")

        preview.key("v")
        preview.until("first person", lambda m: m.group(4) == "False")
        preview.picture("preview-first-person.png")
        preview.key("v")
        preview.until("third person again", lambda m: m.group(4) == "True")

        preview.click()
        preview.until("the mouse captured", lambda m: m.group(6) == "True")
        preview.picture("preview-captured.png")
        preview.key("Escape")
        preview.until("the mouse let go", lambda m: m.group(6) == "False")
    finally:
        assert preview.stop() == 0, "\n".join(preview.lines[-30:])
