"""The host PC's desktop: a picture drawn here, never the machine's real screen, streamed as the session's video.

It shows a title with the room and the shared source, a clock and a ball that moves, so that consecutive frames
differ, and what the room's host does to it from the headset: the cursor, a ripple for each click, the buttons held
and the strokes dragged with them, a list that the wheel scrolls, and the text typed so far. One picture is drawn for
each tick and shared by every client's track.

Input comes as the headset's ops (`apply`): screen positions from the left and the top, 0 to 1; buttons 0, 1 and 2;
wheel steps of 120; Windows virtual-key codes with Shift as a flag, turned into characters on a US layout.
"""

from __future__ import annotations

import asyncio
import fractions
import math
import time
from collections import deque

from aiortc import VideoStreamTrack
from aiortc.mediastreams import MediaStreamError
from av import VideoFrame
from PIL import Image, ImageDraw, ImageFont

WIDTH, HEIGHT = 1280, 720
FRAMES_PER_SECOND = 15
CLOCK_RATE = 90_000
TIME_BASE = fractions.Fraction(1, CLOCK_RATE)
CLICK_SECONDS = 1.0
MAX_TYPED = 200
MAX_STROKES = 12
MAX_STROKE_POINTS = 400
MAX_APPLIED = 256
WHEEL_STEP = 120
SCROLL_LINES = 40
SCROLL_LINE_PIXELS = 28
SCROLL_BOX = (900, 250, 1220, 530)
BUTTON_COLOURS = {0: (255, 96, 96), 1: (96, 220, 120), 2: (110, 160, 255)}
VK_BACKSPACE, VK_TAB, VK_ENTER = 8, 9, 13
# The US layout: the character of a key, and of the key with Shift.
_VK_CHARS: dict[int, tuple[str, str]] = {
    32: (" ", " "),
    **{0x30 + d: (str(d), ")!@#$%^&*("[d]) for d in range(10)},
    **{0x41 + i: (chr(0x61 + i), chr(0x41 + i)) for i in range(26)},
    0xBA: (";", ":"), 0xBB: ("=", "+"), 0xBC: (",", "<"), 0xBD: ("-", "_"), 0xBE: (".", ">"), 0xBF: ("/", "?"),
    0xC0: ("`", "~"), 0xDB: ("[", "{"), 0xDC: ("\\", "|"), 0xDD: ("]", "}"), 0xDE: ("'", '"'),
}
BACKGROUND_TOP = (24, 38, 64)
BACKGROUND_BOTTOM = (60, 92, 140)
TEXT = (240, 244, 250)
ACCENT = (255, 196, 64)
CURSOR_OUTLINE = (0, 0, 0)
# An arrow 48 pixels high with its tip at the origin.
ARROW = [(0, 0), (0, 44), (12, 32), (20, 48), (26, 46), (18, 30), (34, 30)]

_FONT = ImageFont.load_default()


def _gradient() -> Image.Image:
    column = Image.new("RGB", (1, HEIGHT))
    for y in range(HEIGHT):
        mix = y / (HEIGHT - 1)
        column.putpixel((0, y), tuple(round(a + (b - a) * mix) for a, b in zip(BACKGROUND_TOP, BACKGROUND_BOTTOM)))
    return column.resize((WIDTH, HEIGHT))


def draw_text(image: Image.Image, position: tuple[int, int], text: str, scale: int, fill=TEXT) -> None:
    """The built-in bitmap font, blown up by a whole factor so that it stays crisp and readable on the screen."""
    left, top, right, bottom = _FONT.getbbox(text)
    mask = Image.new("L", (max(1, right), max(1, bottom)))
    ImageDraw.Draw(mask).text((0, 0), text, font=_FONT, fill=255)
    mask = mask.resize((mask.width * scale, mask.height * scale), Image.NEAREST)
    image.paste(Image.new("RGB", mask.size, fill), position, mask)


class Desktop:
    def __init__(self, room_code: str, clock=time.monotonic):
        self.room_code = room_code
        self.source = "screen:0"
        self.cursor = (0.5, 0.5)  # from the left and from the top, 0 to 1
        self.typed = ""
        self.frozen = False  # a silent host sends no frames
        self.held: set[int] = set()
        self.scroll = 0  # list lines scrolled past
        self.applied: deque[dict] = deque(maxlen=MAX_APPLIED)
        self._strokes: deque[tuple[int, list[tuple[float, float]]]] = deque(maxlen=MAX_STROKES)
        self._dragging: dict[int, list[tuple[float, float]]] = {}  # each held button's own stroke
        self._clicks: deque[tuple[float, float, float]] = deque(maxlen=16)
        self._clock = clock
        self._started = clock()
        self._background = _gradient()
        self._cached: tuple[int, Image.Image] | None = None

    def move_cursor(self, x: float, y: float) -> None:
        self.cursor = (min(max(x, 0.0), 1.0), min(max(y, 0.0), 1.0))

    def click(self, x: float, y: float) -> None:
        self.move_cursor(x, y)
        self._clicks.append((*self.cursor, self._clock()))

    def type_text(self, text: str) -> None:
        self.typed = (self.typed + text)[-MAX_TYPED:]

    def apply(self, op: dict) -> bool:
        """One op from the headset; false for one that is not understood. Each one taken is kept in `applied`."""
        kind = op.get("op")
        handler = {"m": self._move, "b": self._button, "s": self._wheel, "k": self._key}.get(kind)
        if handler is None or not handler(op):
            return False
        self.applied.append(op)
        return True

    def _move(self, op: dict) -> bool:
        position = _position(op)
        if position is None:
            return False
        self.move_cursor(*position)
        self._extend_strokes()
        return True

    def _extend_strokes(self) -> None:
        for points in self._dragging.values():
            if len(points) < MAX_STROKE_POINTS:
                points.append(self.cursor)

    def _button(self, op: dict) -> bool:
        position, button, action = _position(op), op.get("btn"), op.get("action")
        if position is None or button not in BUTTON_COLOURS or action not in ("d", "u"):
            return False
        self.move_cursor(*position)
        self._extend_strokes()
        if action == "d":
            self.held.add(button)
            self._clicks.append((*self.cursor, self._clock()))
            self._dragging[button] = [self.cursor]
            self._strokes.append((button, self._dragging[button]))
        else:
            self.held.discard(button)
            self._dragging.pop(button, None)
        return True

    def _wheel(self, op: dict) -> bool:
        dy = op.get("dy")
        if not _is_int(dy) or dy == 0 or abs(dy) > WHEEL_STEP * 10:
            return False
        # Wheel up shows what is above, as on any desktop.
        steps = -round(dy / WHEEL_STEP) or (-1 if dy > 0 else 1)
        self.scroll = min(max(self.scroll + steps, 0), SCROLL_LINES - 1)
        return True

    def _key(self, op: dict) -> bool:
        code, action, mods = op.get("kc"), op.get("action"), op.get("mods", 0)
        if not _is_int(code) or action not in ("d", "u") or mods not in (0, 1):
            return False
        if action == "u":
            return True
        if code == VK_BACKSPACE:
            self.typed = self.typed[:-1]
        elif code == VK_TAB:
            self.type_text(" ")
        elif code == VK_ENTER:
            self.type_text("\n")
        elif code in _VK_CHARS:
            self.type_text(_VK_CHARS[code][mods])
        else:
            return False
        return True

    def picture(self) -> Image.Image:
        """The picture of this tick, drawn once for every track that asks within it."""
        now = self._clock()
        tick = int((now - self._started) * FRAMES_PER_SECOND)
        if self._cached is None or self._cached[0] != tick:
            self._cached = (tick, self._draw(now, tick))
        return self._cached[1]

    def _draw(self, now: float, tick: int) -> Image.Image:
        image = self._background.copy()
        draw = ImageDraw.Draw(image)
        draw_text(image, (60, 50), "Host desktop", 6)
        draw_text(image, (64, 140), f"room {self.room_code}   source {self.source}", 3)
        elapsed = now - self._started
        draw_text(image, (64, 190), f"frame {tick}   {elapsed:8.1f} s", 3, ACCENT)

        ball_x = WIDTH / 2 + (WIDTH / 2 - 120) * math.sin(elapsed * 1.3)
        draw.ellipse((ball_x - 40, 330, ball_x + 40, 410), fill=ACCENT)

        draw.rectangle((60, 560, WIDTH - 60, 640), outline=TEXT, width=2)
        line = self.typed.split("\n")[-1]
        draw_text(image, (76, 584), line[-56:] or "(nothing typed)", 3)
        self._draw_list(image, draw)
        held = " ".join(f"button {b}" for b in sorted(self.held)) or "no button held"
        draw_text(image, (64, 240), held, 3, ACCENT)

        for button, points in self._strokes:
            if len(points) > 1:
                draw.line([(x * WIDTH, y * HEIGHT) for x, y in points], fill=BUTTON_COLOURS[button], width=6)

        for x, y, at in self._clicks:
            age = now - at
            if age < CLICK_SECONDS:
                radius = 12 + 48 * age
                cx, cy = x * WIDTH, y * HEIGHT
                draw.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), outline=ACCENT, width=4)
        cx, cy = self.cursor[0] * WIDTH, self.cursor[1] * HEIGHT
        for button in sorted(self.held):
            draw.ellipse((cx - 14, cy - 14, cx + 14, cy + 14), outline=BUTTON_COLOURS[button], width=5)
        draw.polygon([(cx + dx, cy + dy) for dx, dy in ARROW], fill=TEXT, outline=CURSOR_OUTLINE, width=2)
        return image


    def _draw_list(self, image: Image.Image, draw: ImageDraw.ImageDraw) -> None:
        left, top, right, bottom = SCROLL_BOX
        draw.rectangle(SCROLL_BOX, fill=(16, 24, 40), outline=TEXT, width=2)
        rows = (bottom - top - 8) // SCROLL_LINE_PIXELS
        for row in range(rows):
            index = self.scroll + row
            if index >= SCROLL_LINES:
                break
            draw_text(image, (left + 12, top + 8 + row * SCROLL_LINE_PIXELS), f"line {index + 1:02d}", 2)
        thumb = top + (bottom - top - 40) * self.scroll / (SCROLL_LINES - 1)
        draw.rectangle((right - 14, thumb, right - 4, thumb + 40), fill=ACCENT)


def _is_int(value) -> bool:
    return isinstance(value, int) and not isinstance(value, bool)


def _position(op: dict) -> tuple[float, float] | None:
    """The op's screen position; none unless both are finite numbers. Out-of-range values are clamped later."""
    x, y = op.get("x"), op.get("y")
    if not all(isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v) for v in (x, y)):
        return None
    return float(x), float(y)


class DesktopTrack(VideoStreamTrack):
    """One client's view of the desktop, paced at the desktop's frame rate."""

    def __init__(self, desktop: Desktop):
        super().__init__()
        self._desktop = desktop
        self._start: float | None = None
        self._index = 0

    async def recv(self) -> VideoFrame:
        if self.readyState != "live":
            raise MediaStreamError
        while self._desktop.frozen:
            self._start = None
            await asyncio.sleep(0.1)
        now = time.monotonic()
        if self._start is None:
            # Time stamps keep counting across a silence, so that the receiver sees time pass.
            self._start = now - self._index / FRAMES_PER_SECOND
        else:
            self._index += 1
            wait = self._start + self._index / FRAMES_PER_SECOND - now
            if wait > 0:
                await asyncio.sleep(wait)
        frame = VideoFrame.from_image(self._desktop.picture())
        frame.pts = self._index * CLOCK_RATE // FRAMES_PER_SECOND
        frame.time_base = TIME_BASE
        return frame
