"""The host PC's desktop: a picture drawn here, never the machine's real screen, streamed as the session's video.

It shows a title with the room and the shared source, a clock and a ball that moves, so that consecutive frames
differ, and what the room's host does to it from the headset: the cursor, a ripple for each click and the text
typed so far. One picture is drawn for each tick and shared by every client's track.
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
        draw_text(image, (76, 584), self.typed[-56:] or "(nothing typed)", 3)

        for x, y, at in self._clicks:
            age = now - at
            if age < CLICK_SECONDS:
                radius = 12 + 48 * age
                cx, cy = x * WIDTH, y * HEIGHT
                draw.ellipse((cx - radius, cy - radius, cx + radius, cy + radius), outline=ACCENT, width=4)
        cx, cy = self.cursor[0] * WIDTH, self.cursor[1] * HEIGHT
        draw.polygon([(cx + dx, cy + dy) for dx, dy in ARROW], fill=TEXT, outline=CURSOR_OUTLINE, width=2)
        return image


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
