"""Worlds end to end, from the real client: Home's own world, the host's world in a room with the desktop on its
screen, a world swapped by the host, a second visit from the cache, a broken archive, and a room with no world."""

import os
import re
import shutil
from collections import Counter

import pytest

from harness import DebugChannel, Launcher, StandIn, built_worlds, wait_until
from room_host_control import switch_world
from test_screenshots import keep_picture, png_pixels

BOOT_TIMEOUT = 60.0
# A first load imports the world and bakes its colliders under the sanitizers, in software.
WORLD_TIMEOUT = 120.0
JOIN_TIMEOUT = 60.0
HOME_WORLD_LOADED = r"\[HomeBackdropWorld\] world '[^']+' loaded; hiding procedural room\."
BAD_WORLD_FILE = "World failed to load (bad world file). Staying in the fallback room."


@pytest.fixture
def room_in_world(client_exe, tmp_path):
    """room_in_world(world_id) -> (stand-in, launcher): a stand-in whose room opens in that world and whose host
    serves the built worlds and a broken one, the first third of a real archive."""
    built = built_worlds()
    if built is None:
        pytest.skip("no built worlds beside the client: build the worlds first")
    worlds = tmp_path / "worlds"
    shutil.copytree(built, worlds)
    whole = (worlds / "garden-cafe.quamelworld").read_bytes()
    (worlds / "broken.quamelworld").write_bytes(whole[: len(whole) // 3])
    started = []

    def start(world_id):
        backend = StandIn.start(tmp_path, ["--worlds", str(worlds), "--world", world_id])
        launcher = Launcher(client_exe, backend, tmp_path)
        started.append((backend, launcher))
        return backend, launcher

    try:
        yield start
    finally:
        for backend, launcher in started:
            try:
                launcher.close()
            finally:
                backend.stop()


def join(client, code="123456"):
    mark = client.mark()
    DebugChannel(client.instance_dir).send(f"join {code}")
    client.wait_for_log(r"\[Scene\] loaded InRoom", since=mark)
    return mark


def screenshot(client, name):
    DebugChannel(client.instance_dir).send(f"screenshot {name}")
    shot = client.instance_dir / f"{name}.png"
    wait_until(shot.exists, BOOT_TIMEOUT, f"the screenshot {name}")
    client.wait_for_log(rf"\[ScreenshotRequestHandler\] wrote .*{name}\.png")
    keep_picture(shot, f"{name}.png")
    return shot


def distinct_colours(shot):
    width, height, rows = png_pixels(shot)
    return {rows[y][x * 4 : x * 4 + 3] for y in range(0, height, 40) for x in range(0, width, 40)}


def is_desktop_blue(pixel):
    r, g, b = pixel
    return b > 60 and b > r + 30 and b > g + 10


def dense_span(coordinates):
    """The first and last coordinate that holds at least a third as many points as the fullest one."""
    counts = Counter(coordinates)
    enough = max(counts.values()) / 3
    dense = [c for c, n in counts.items() if n >= enough]
    return min(dense), max(dense)


def desktop_on_screen(shot):
    """Finds the host's desktop, a navy picture with its white title at the top left, and says whether it stands
    upright and unmirrored: darker at the top than at the bottom, and more of the title left of the middle."""
    width, height, rows = png_pixels(shot)
    pixel = lambda x, y: tuple(rows[y][x * 4 : x * 4 + 3])  # noqa: E731
    blue = [(x, y) for y in range(0, height, 2) for x in range(0, width, 2) if is_desktop_blue(pixel(x, y))]
    assert len(blue) > 2000, "no desktop picture in view"
    # The screen is the block of columns and rows that are mostly navy; a patch of sky in a window is not.
    left, right = dense_span([x for x, _ in blue])
    top, bottom = dense_span([y for _, y in blue])
    band = max((bottom - top) // 5, 1)

    def brightness(y0, y1):
        values = [sum(pixel(x, y)) for y in range(y0, y1) for x in range(left, right) if is_desktop_blue(pixel(x, y))]
        return sum(values) / max(len(values), 1)

    title = [x for y in range(top, top + band) for x in range(left, right) if min(pixel(x, y)) > 200]
    middle = (left + right) // 2
    upright = brightness(top, top + band) < brightness(bottom - band, bottom)
    unmirrored = sum(1 for x in title if x < middle) > 2 * sum(1 for x in title if x >= middle)
    return upright, unmirrored


def test_home_shows_its_world_and_turns_the_user_to_its_mirror(launch):
    client = launch(env={"DISPLAY": None})
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    client.wait_for_log(HOME_WORLD_LOADED, timeout=WORLD_TIMEOUT)
    client.wait_for_log(r"\[HomeBackdropWorld\] centre-spawn .* facing mirror @")
    # The recentring turns towards the mirror that the element binder made; without one it rightly does nothing.
    if any("WorldElementBinder bound" in line for line in client.lines):
        client.wait_for_log(r"\[HomeBackdropWorld\] recentred view to face mirror @")
    assert len(distinct_colours(screenshot(client, "home-world"))) > 20, "a flat or blown-out view"
    assert not any("[QUAMEL] world" in line for line in client.lines), "no load step failed"


def test_a_room_whose_state_names_no_world_settles_in_the_fallback_room_and_lifts_the_curtain(launch):
    client = launch(env={"DISPLAY": None})
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    mark = join(client)
    client.wait_for_log(r"\[RoomStateSync\] received room\.state \(\d+B\) world= ", timeout=JOIN_TIMEOUT, since=mark)
    client.wait_for_log(r"\[WorldHost\] room state names no world; staying in the procedural fallback room\.",
                        since=mark)
    client.wait_for_log(r"\[WorldHost\] ConnectingOverlay dismissed \(1 found\)\.", since=mark)
    client.wait_for_log(r"\[LoadingCurtain\] last ticket released", since=mark)
    assert not any("[WorldFetchSync] requested world" in line for line in client.lines[mark:])


def test_a_join_shows_the_hosts_world_with_the_desktop_a_swap_follows_and_a_second_visit_uses_the_cache(
    room_in_world,
):
    standin, launch_client = room_in_world("garden-cafe")
    client = launch_client(env={"DISPLAY": None})
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)

    mark = join(client)
    client.wait_for_log(r"\[WorldFetchSync\] requested world garden-cafe", timeout=JOIN_TIMEOUT, since=mark)
    client.wait_for_log(r"\[WorldLoader\] cache miss for hash=[0-9a-f]{64}", timeout=JOIN_TIMEOUT, since=mark)
    client.wait_for_log(r"\[WorldHost\] world '[^']+' loaded; reconciling InRoom scene\.", timeout=WORLD_TIMEOUT,
                        since=mark)
    client.wait_for_log(r"\[WorldHost\] using interactable spawn at", since=mark)
    client.wait_for_log(r"\[LoadingCurtain\] last ticket released", since=mark)
    # A track that already carries a picture when it is bound shows it at once, without a first-frame line.
    client.wait_for_log(r"\[DesktopScreenSurface\] (texture received #1|track already had texture)",
                        timeout=JOIN_TIMEOUT, since=mark)
    assert desktop_on_screen(screenshot(client, "room-world-desktop")) == (True, True)

    # The host swaps worlds: the room follows, with one world on show.
    swapped = client.mark()
    # The client joined first and so hosts the room; it switches worlds from a second device.
    switch_world(standin, client.anon_id, "cinema-lounge")
    client.wait_for_log(r"\[WorldHost\] room state world_id changed: 'garden-cafe' \u2192 'cinema-lounge'",
                        timeout=JOIN_TIMEOUT, since=swapped)
    client.wait_for_log(r"\[WorldHost\] world '[^']+' loaded; reconciling InRoom scene\.", timeout=WORLD_TIMEOUT,
                        since=swapped)
    screenshot(client, "room-swapped-world")

    # Leaving and coming back: the archive arrives again, and the extracted world is taken from the cache.
    left = client.mark()
    DebugChannel(client.instance_dir).send("home")
    client.wait_for_log(r"\[Scene\] loaded Home", since=left)
    again = join(client)
    client.wait_for_log(r"\[WorldLoader\] cache hit for hash=[0-9a-f]{64}; skipping copy \+ extract\.",
                        timeout=JOIN_TIMEOUT, since=again)
    client.wait_for_log(r"\[WorldHost\] world '[^']+' loaded; reconciling InRoom scene\.", timeout=WORLD_TIMEOUT,
                        since=again)
    assert not any("cache miss" in line for line in client.lines[again:])


def test_a_broken_archive_ends_in_the_fallback_room_with_its_message(room_in_world):
    _, launch_client = room_in_world("broken")
    client = launch_client(env={"DISPLAY": None})
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    mark = join(client)
    client.wait_for_log(r"\[WorldFetchSync\] requested world broken", timeout=JOIN_TIMEOUT, since=mark)
    client.wait_for_log(r"\[WorldHost\] world load failed; staying with procedural fallback\.", timeout=WORLD_TIMEOUT,
                        since=mark)
    client.wait_for_log(r"\[ConnectingOverlay\] showing error " + re.escape(f'"{BAD_WORLD_FILE}"'), since=mark)
    client.wait_for_log(r"\[LoadingCurtain\] last ticket released", since=mark)
    # The message is read in the fallback room, which shows around it: no black wall.
    assert len(distinct_colours(screenshot(client, "room-broken-world"))) > 20
    assert client.process.poll() is None
