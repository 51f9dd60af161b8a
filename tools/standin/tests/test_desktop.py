"""The drawn desktop under the headset's mouse and keyboard, and the cursor it sends back."""

import asyncio
import json
import os
from pathlib import Path

import pytest

from headset import Headset
from standin import frames
from standin.desktop import HEIGHT, WIDTH, Desktop
from standin_client import call, run_async, standin


def key(code: int, mods: int = 0) -> list[dict]:
    return [{"op": "k", "kc": code, "action": action, "mods": mods} for action in ("d", "u")]


def pixel(image, x: float, y: float) -> tuple[int, int, int]:
    return image.getpixel((round(x * (WIDTH - 1)), round(y * (HEIGHT - 1))))


def test_key_ops_type_the_characters_of_a_us_keyboard_and_backspace_deletes():
    desktop = Desktop("123456")
    for op in key(72, 1) + key(73) + key(49, 1) + key(8) + key(191, 1) + key(0xDE, 1):
        assert desktop.apply(op)
    assert desktop.typed == 'Hi?"'
    assert not desktop.apply({"op": "k", "kc": 999, "action": "d", "mods": 0})
    assert not desktop.apply({"op": "k", "kc": 65, "action": "d", "mods": 2})
    assert desktop.typed == 'Hi?"'


def test_hi_typed_on_the_headset_shows_in_the_typed_line():
    desktop = Desktop("123456")
    for op in key(72, 1) + key(73) + key(49, 1):
        desktop.apply(op)
    image = desktop.picture()
    if os.environ.get("QUAMEL_TEST_PICTURES"):
        image.save(Path(os.environ["QUAMEL_TEST_PICTURES"]) / "standin-desktop-typed.png")
    # The line's box holds light letters where "(nothing typed)" would be, and fewer of them.
    box = image.crop((76, 584, 76 + 3 * 6 * 16, 584 + 3 * 11))
    bright = sum(1 for p in box.getdata() if min(p) > 200)
    empty = Desktop("123456").picture().crop((76, 584, 76 + 3 * 6 * 16, 584 + 3 * 11))
    assert 0 < bright < sum(1 for p in empty.getdata() if min(p) > 200)


def test_a_drag_draws_a_stroke_between_its_press_and_release_and_the_button_shows_while_held():
    desktop = Desktop("123456")
    desktop.apply({"op": "b", "btn": 0, "action": "d", "x": 0.2, "y": 0.8})
    assert desktop.held == {0}
    for step in range(1, 11):
        desktop.apply({"op": "m", "x": 0.2 + 0.05 * step, "y": 0.8})
    held = desktop.picture()
    desktop.apply({"op": "b", "btn": 0, "action": "u", "x": 0.7, "y": 0.8})
    assert desktop.held == set() and desktop.cursor == (0.7, 0.8)
    desktop._cached = None
    released = desktop.picture()
    # The stroke's red lies along the drag and stays after the release.
    for image in (held, released):
        r, g, b = pixel(image, 0.45, 0.8)
        assert r > 200 and g < 140 and b < 140
    if os.environ.get("QUAMEL_TEST_PICTURES"):
        released.save(Path(os.environ["QUAMEL_TEST_PICTURES"]) / "standin-desktop-drag.png")


@pytest.mark.parametrize(
    "dy, steps, scroll",
    [(-120, 3, 3), (120, 1, 0), (-120, 100, 39), (-240, 1, 2)],
)
def test_the_wheel_scrolls_the_list_within_its_ends(dy, steps, scroll):
    desktop = Desktop("123456")
    for _ in range(steps):
        assert desktop.apply({"op": "s", "dx": 0, "dy": dy})
    assert desktop.scroll == scroll


@pytest.mark.parametrize(
    "op",
    [
        {"op": "m", "x": "0.5", "y": 0.5},
        {"op": "m", "x": float("nan"), "y": 0.5},
        {"op": "b", "btn": 7, "action": "d", "x": 0.5, "y": 0.5},
        {"op": "b", "btn": 0, "action": "x", "x": 0.5, "y": 0.5},
        {"op": "s", "dx": 0, "dy": True},
        {"op": "s", "dx": 0, "dy": 10**9},
        {"op": "z"},
    ],
)
def test_ops_that_are_not_understood_change_nothing(op):
    desktop = Desktop("123456")
    assert not desktop.apply(op)
    assert desktop.cursor == (0.5, 0.5) and not desktop.held and desktop.scroll == 0


@run_async
async def test_the_host_users_ops_move_the_cursor_which_comes_back_and_a_guests_are_refused():
    async with standin() as client:
        ann, bob = Headset(client, "ann"), Headset(client, "bob")
        await ann.connect()
        await bob.connect()
        try:
            await ann.next_state()
            await bob.next_state()
            bob.send(9, {"op": "m", "x": 0.9, "y": 0.9})
            ann.send(9, {"op": "m", "x": 0.25, "y": 0.75})
            _, payload = frames.read_packet(await ann.next_packet(31))
            assert json.loads(payload) == {"x": 0.25, "y": 0.75}
            # Unmoved, the cursor still comes back now and then.
            _, payload = frames.read_packet(await ann.next_packet(31, seconds=2))
            assert json.loads(payload) == {"x": 0.25, "y": 0.75}

            [room] = (await call(client, "GET", "/_standin/host"))["rooms"]
            assert room["desktop"]["cursor"] == [0.25, 0.75]
            assert room["desktop"]["applied"] == [{"op": "m", "x": 0.25, "y": 0.75}]
            assert [(r["peer_id"], r["kind"]) for r in room["refusals"]] == [("anon-bob:quest", 9)]
        finally:
            await ann.close()
            await bob.close()


def test_a_click_after_a_drag_starts_a_stroke_of_its_own():
    desktop = Desktop("123456")
    for op in [
        {"op": "b", "btn": 0, "action": "d", "x": 0.1, "y": 0.1},
        {"op": "b", "btn": 0, "action": "u", "x": 0.1, "y": 0.1},
        {"op": "m", "x": 0.9, "y": 0.1},
        {"op": "b", "btn": 0, "action": "d", "x": 0.9, "y": 0.1},
        {"op": "m", "x": 0.9, "y": 0.9},
        {"op": "b", "btn": 0, "action": "u", "x": 0.9, "y": 0.9},
    ]:
        desktop.apply(op)
    image = desktop.picture()
    # Nothing joins the first click to the drag that came later.
    r, g, b = pixel(image, 0.5, 0.1)
    assert not (r > 200 and g < 140 and b < 140)
    r, g, b = pixel(image, 0.9, 0.5)
    assert r > 200 and g < 140 and b < 140
