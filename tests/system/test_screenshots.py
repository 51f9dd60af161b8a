"""What the client shows, as a tool outside it sees it: a screenshot asked for through the debug channel."""

import os
import shutil
import struct
import zlib

from harness import DebugChannel, wait_until

BOOT_TIMEOUT = 60.0


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else b if pb <= pc else c


def unfilter(raw, width, height, channels=4):
    """The pixel rows of a PNG's inflated image data, each row's filter undone."""
    stride = width * channels
    rows, previous, at = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1 : at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up, corner = previous[i], previous[i - channels] if i >= channels else 0
            line[i] = (line[i] + (0, left, up, (left + up) // 2, paeth(left, up, corner))[kind]) & 0xFF
        rows.append(bytes(line))
        previous = line
    return rows


def png_pixels(path):
    """Width, height and the rows of an 8-bit RGBA PNG without interlacing."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
    assert (depth, kind) == (8, 6), "8-bit RGBA expected"
    chunks, at = [], 8
    while at < len(data):
        length, name = struct.unpack(">I4s", data[at : at + 8])
        if name == b"IDAT":
            chunks.append(data[at + 8 : at + 8 + length])
        at += 12 + length
    return width, height, unfilter(zlib.decompress(b"".join(chunks)), width, height)


def test_a_screenshot_request_writes_the_view_without_an_x_server(launch):
    client = launch(env={"DISPLAY": None})
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    channel = DebugChannel(client.instance_dir)

    [requested] = channel.send("screenshot sys-view")
    assert requested.text == "screenshot requested 'sys-view'"
    shot = client.instance_dir / "sys-view.png"
    wait_until(shot.exists, BOOT_TIMEOUT, "the screenshot")
    client.wait_for_log(r"\[ScreenshotRequestHandler\] wrote .*sys-view\.png \(\d+ bytes\)")

    width, height, rows = png_pixels(shot)
    assert (width, height) == (1280, 720)
    # A lit room is many colours, not a black or a flat picture.
    samples = {rows[y][x * 4 : x * 4 + 3] for y in range(0, height, 60) for x in range(0, width, 80)}
    assert len(samples) > 20
    # Home has nothing to wait for, so nothing hangs a curtain in front of it.
    assert not any("[LoadingCurtain]" in line for line in client.lines)


def keep_picture(shot, name):
    """Copies a picture to QUAMEL_TEST_PICTURES, when set, for a person to look at."""
    folder = os.environ.get("QUAMEL_TEST_PICTURES")
    if folder:
        os.makedirs(folder, exist_ok=True)
        shutil.copyfile(shot, os.path.join(folder, name))


def test_the_room_scene_opens_behind_the_curtain_with_the_loader_over_it(launch):
    client = launch(env={"DISPLAY": None, "QUAMEL_PREVIEW_MODE": "test_spawn"})
    client.wait_for_log(r"\[Scene\] loaded InRoom", timeout=BOOT_TIMEOUT)
    client.wait_for_log(r"\[LoadingCurtain\] AcquireTicket\('LoadingCurtain\.Init'\); tickets=1", timeout=BOOT_TIMEOUT)
    channel = DebugChannel(client.instance_dir)
    channel.send("screenshot sys-curtain")
    shot = client.instance_dir / "sys-curtain.png"
    wait_until(shot.exists, BOOT_TIMEOUT, "the screenshot")
    client.wait_for_log(r"\[ScreenshotRequestHandler\] wrote .*sys-curtain\.png")
    keep_picture(shot, "room-behind-curtain.png")

    width, height, rows = png_pixels(shot)
    pixels = [rows[y][x * 4 : x * 4 + 3] for y in range(0, height, 4) for x in range(0, width, 4)]
    black = sum(1 for r, g, b in pixels if r + g + b < 30)
    coral = sum(1 for r, g, b in pixels if r > 150 and g < r * 2 // 3 and b < r * 2 // 3)
    assert black > len(pixels) * 0.9, "the room shows through the curtain"
    assert coral > 20, "no loader over the curtain"

