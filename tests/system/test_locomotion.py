"""Moving about in a headset of the test runtime, in the bundled home world, a room of the built worlds and two sample
scenes: the user walks until the walls stop them, turns by snap and smoothly about the head, jumps and lands, and
teleports along a green arc to the floor but not along a red one."""

import json
import math
import os
import re
import time
import zipfile
from pathlib import Path

import pytest

from harness import DebugChannel, built_worlds, wait_until
from test_display import runtime_manifest
from test_presence import orientation
from test_screenshots import keep_picture, png_pixels

BOOT_TIMEOUT = 90.0
# A first load imports the world and bakes its colliders under the sanitizers, in software.
WORLD_TIMEOUT = 240.0
ROOM = "123456"
HEAD_HEIGHT = 1.6
# The right hand, held at the chest, in the runtime's stage space (-z ahead).
HAND = (0.2, 1.2, -0.3)
SNAP = 30
# Sample scenes with where to stand in them, in the file's own coordinates.
SAMPLE_SPAWNS = {"cube-room": (0, -4.9, 3), "home-theater": (0.08, 0.5, -1.5)}
# Rooms of the built worlds that the stand-in's host serves.
BUILT_ROOMS = ("cinema-lounge",)
WORLDS = ["home", *BUILT_ROOMS, *SAMPLE_SPAWNS]
GROUND = re.compile(r"\[Ground\] rig=\(.*\) chose y=([-\d.]+) via=(\S+)")
STATE = re.compile(r"STATE scene=.* pos=\(([-\d.]+), ([-\d.]+), ([-\d.]+)\) fwd=\(([-\d.]+), [-\d.]+, ([-\d.]+)\)")


def pack_sample(glb: Path, spawn, target: Path) -> Path:
    """A world archive of a bare scene: the file and a manifest that says where to stand."""
    x, y, z = spawn
    manifest = {"name": glb.stem, "spec_version": "1", "version": "1.0", "world_scale": 1,
                "spawn": {"x": x, "y": y, "z": z, "rot_y": 180}}
    with zipfile.ZipFile(target, "w") as archive:
        archive.write(glb, "scene.glb")
        archive.writestr("manifest.json", json.dumps(manifest))
    return target


class Headset:
    """The runtime's script: the head still at the origin, the hands at the chest, and the controls asked for."""

    def __init__(self, folder: Path):
        folder.mkdir()
        self.folder = folder
        self.script = folder / "script.txt"
        self.aim_pitch = -30
        self.controls = {}
        self.write()

    def write(self):
        lines = ["eye_size 256 200", "frame_rate 30", f"head 0 {HEAD_HEIGHT} 0 {orientation(0, 0)}",
                 "grip right " + " ".join(map(str, HAND)) + " " + orientation(0, 0),
                 "aim right " + " ".join(map(str, HAND)) + " " + orientation(0, self.aim_pitch),
                 "grip left -0.2 1.2 -0.3 " + orientation(0, 0)]
        lines += [f"control {hand} {path} {value}" for (hand, path), value in self.controls.items()]
        staging = self.script.with_suffix(".part")
        staging.write_text("\n".join(lines) + "\n")
        os.replace(staging, self.script)

    def set(self, hand, path, value):
        self.controls[(hand, path)] = value
        self.write()

    def aim(self, pitch):
        self.aim_pitch = pitch
        self.write()

    def env(self, exe):
        return {"XR_RUNTIME_JSON": str(runtime_manifest(exe)), "QUAMEL_XR_TEST_SCRIPT": str(self.script),
                "QUAMEL_XR_TEST_OUT": str(self.folder)}


class Wearer:
    def __init__(self, client, headset):
        self.client = client
        self.headset = headset
        self.channel = DebugChannel(client.instance_dir)

    def head(self):
        """Where the head is on the floor plan, how high, and which way it looks (degrees, clockwise from +z)."""
        mark = self.client.mark()
        self.channel.send("dumpstate")
        match = self.client.wait_for_log(STATE.pattern, since=mark)
        x, y, z, fx, fz = (float(match.group(i)) for i in range(1, 6))
        return (x, z), y, math.degrees(math.atan2(fx, fz))

    def hold(self, seconds):
        time.sleep(seconds)

    def eye(self, name):
        shot = self.headset.folder / "eye-left.png"
        frame = self.frames()
        wait_until(lambda: self.frames() > frame + 3, 30, "fresh eye pictures")
        for _ in range(5):
            try:
                picture = png_pixels(shot)
                keep_picture(shot, name)
                return picture
            except Exception:  # noqa: BLE001 - caught while the runtime rewrites it: read the next one
                time.sleep(0.2)
        raise AssertionError("no readable eye picture")

    def settle(self, frames=5):
        """Lets the client draw a few frames, however slowly they come."""
        frame = self.frames()
        wait_until(lambda: self.frames() > frame + frames, 30, f"{frames} frames")

    def frames(self):
        status = self.headset.folder / "status.txt"
        found = re.search(r"frames\D*(\d+)", status.read_text()) if status.exists() else None
        return int(found.group(1)) if found else 0


def count(picture, is_colour):
    """Pixels of a colour in the lower right of the view, where the arc leaves the right hand."""
    width, height, rows = picture
    return sum(1 for y in range(int(height * 0.55), height) for x in range(int(width * 0.45), width)
               if is_colour(rows[y][x * 4: x * 4 + 3]))


def green(pixel):
    r, g, b = pixel
    return g > 150 and g > r + 60 and g > b + 30


def red(pixel):
    r, g, b = pixel
    return r > 150 and r > g + 60 and r > b + 60


def arc_pixels(with_arc, without, is_colour):
    """Pixels of a colour that the arc alone accounts for: there in one picture and not in the other."""
    width, height, rows = with_arc
    _, _, plain = without
    found = 0
    for y in range(height):
        for x in range(width):
            pixel, before = rows[y][x * 4: x * 4 + 3], plain[y][x * 4: x * 4 + 3]
            if is_colour(pixel) and sum(abs(a - b) for a, b in zip(pixel, before)) > 60:
                found += 1
    return found


def apart(a, b):
    return math.dist(a, b)


def turned(after, before):
    return (after - before + 180) % 360 - 180


def start(launch, client_exe, tmp_path, world, prefs, name, standin):
    data_home = tmp_path / f"home-{name}"
    (data_home / "quamel").mkdir(parents=True)
    (data_home / "quamel" / "prefs.json").write_text(json.dumps({"strings": prefs}))
    headset = Headset(tmp_path / f"headset-{name}")
    env = {"DISPLAY": None, "SDL_AUDIODRIVER": "dummy", **headset.env(client_exe)}
    if world in BUILT_ROOMS:
        built = built_worlds()
        if built is None:
            pytest.skip("no built worlds beside the client")
        env["QUAMEL_PREVIEW_WORLD_FILE"] = str(built / f"{world}.quamelworld")
    elif world != "home":
        glb = Path(os.environ.get("QUAMEL_SAMPLES", "")) / "scenes" / f"{world}.glb"
        if not glb.is_file():
            pytest.skip(f"no sample scene {glb.name}")
        env["QUAMEL_PREVIEW_WORLD_FILE"] = str(pack_sample(glb, SAMPLE_SPAWNS[world], tmp_path / f"{world}.quamelworld"))
    if world != "home":
        # Someone else hosts the room: the host's laser makes the stick scroll whenever it rests on the room's
        # screen, which a walk or a hop towards it would meet.
        standin.call("POST", "/api/rooms/join", {"room_code": ROOM}, anon_id="the-room-host")
    client = launch(data_home=data_home, display="openxr", env=env)
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    if world == "home":
        client.wait_for_log(r"\[HomeBackdropWorld\] world '[^']+' loaded", timeout=WORLD_TIMEOUT)
    else:
        DebugChannel(client.instance_dir).send(f"join {ROOM}")
        client.wait_for_log(r"\[Scene\] loaded InRoom", timeout=BOOT_TIMEOUT)
        client.wait_for_log(r"\[WorldHost\] LoadingMode cleared on 1 locomotion\(s\)\.", timeout=WORLD_TIMEOUT)
        client.wait_for_log(r"\[WorldHost\] teleported rig", timeout=WORLD_TIMEOUT)
    wearer = Wearer(client, headset)
    # Whatever turns the user at the start (towards the mirror, or the spawn's way) has had its moment.
    wearer.hold(4)
    return wearer


def fell_out_of_the_world(client, since):
    return any("[Ground] rig=" in line and "via=<fallback>" in line for line in client.lines[since:])


def ground_under(client):
    """The height of the ground that the rig last chose to stand on."""
    found = [GROUND.search(line) for line in client.lines if "[Ground] rig=" in line]
    found = [match for match in found if match]
    assert found, "the rig has chosen a ground"
    return float(found[-1].group(1))


def walks_away(wearer, origin, metres=0.8, timeout=30):
    """Frames may come slowly under the sanitizers: wait for the walk rather than for a time."""
    try:
        wait_until(lambda: apart(wearer.head()[0], origin) > metres, timeout, f"walked {metres} m")
    except AssertionError as failure:
        grounds = [line for line in wearer.client.lines if "[Ground]" in line or "[Locomotion]" in line or "HostInputClient" in line]
        raise AssertionError(f"{failure}; last ground lines: {grounds[-6:]}") from None


@pytest.mark.parametrize("world", WORLDS)
def test_the_user_walks_to_the_walls_turns_jumps_and_lands(launch, client_exe, tmp_path, standin, world):
    wearer = start(launch, client_exe, tmp_path, world, {}, "walk", standin)
    client, headset = wearer.client, wearer.headset
    spot, height, yaw = wearer.head()

    headset.set("right", "thumbstick/x", 0.9)
    wait_until(lambda: abs(turned(wearer.head()[2], yaw)) > SNAP / 2, 30, "the snap")
    # Held on, the stick gives no second step.
    wearer.hold(1.5)
    headset.set("right", "thumbstick/x", 0)
    wearer.hold(0.5)
    after, _, snapped = wearer.head()
    assert abs(turned(snapped, yaw) - SNAP) < 2, "one push, one snap"
    assert apart(after, spot) < 0.05, "the snap pivots about the head"

    # A jump lasts under a second; a few of them give the slow state dumps a chance to catch one in the air.
    peak, ends = height, time.monotonic() + 10
    while time.monotonic() < ends and peak < height + 0.2:
        headset.set("right", "a/click", 1 - headset.controls.get(("right", "a/click"), 0))
        peak = max(peak, wearer.head()[1])
    headset.set("right", "a/click", 0)
    assert peak > height + 0.2, "the jump rose"
    wait_until(lambda: abs(wearer.head()[1] - height) < 0.05, 20, "the landing")

    mark = client.mark()
    headset.set("left", "thumbstick/y", 1)
    walks_away(wearer, spot)
    # Walking on, the user ends in a corner: the walls hold them in, however long the stick stays pushed.
    positions = [wearer.head()[0]]
    ends = time.monotonic() + 60
    while time.monotonic() < ends and (len(positions) < 4 or apart(positions[-1], positions[-3]) > 0.1):
        wearer.hold(1)
        positions.append(wearer.head()[0])
    assert apart(positions[-1], positions[-3]) < 0.1, f"pushed into a corner, the user stays there: {positions}"
    wearer.hold(3)
    assert apart(wearer.head()[0], positions[-1]) < 0.1, "and does not pass through"
    assert not fell_out_of_the_world(client, mark), "the floor stayed underfoot"
    # The floor may have a step on the way (the cinema's rows): the head stands its height over the ground chosen.
    assert abs(wearer.head()[1] - HEAD_HEIGHT - ground_under(client)) < 0.1, "at the floor's height"

    # Turned away from the corner, the user walks off again rather than sticking to the walls.
    headset.set("left", "thumbstick/y", 0)
    for _ in range(6):
        headset.set("right", "thumbstick/x", 0.9)
        wearer.hold(0.5)
        headset.set("right", "thumbstick/x", 0)
        wearer.hold(0.5)
    cornered = wearer.head()[0]
    headset.set("left", "thumbstick/y", 1)
    walks_away(wearer, cornered)
    headset.set("left", "thumbstick/y", 0)


@pytest.mark.parametrize("world", WORLDS)
def test_the_green_arc_teleports_the_red_one_does_not_and_smooth_turns_pivot_on_the_head(
    launch, client_exe, tmp_path, standin, world
):
    prefs = {"quamel.comfort.locomotion": "teleport", "quamel.comfort.turn": "smooth"}
    wearer = start(launch, client_exe, tmp_path, world, prefs, "teleport", standin)
    headset = wearer.headset
    spot, _, yaw = wearer.head()

    headset.set("right", "thumbstick/x", 1)
    wait_until(lambda: abs(turned(wearer.head()[2], yaw)) > 40, 30, "the smooth turn")
    headset.set("right", "thumbstick/x", 0)
    wearer.hold(0.5)
    after, _, turned_to = wearer.head()
    assert abs(abs(turned(turned_to, yaw)) - SNAP) > 1, "a smooth turn, not a snap"
    assert apart(after, spot) < 0.05, "about the head"

    baseline = wearer.eye(f"{world}-before-arc.png")
    greens = count(baseline, green)
    # Hop ahead, aiming at the floor just in front; an arc that meets a wall on the way goes nowhere.
    hops = 0
    for attempt in range(4):
        here = wearer.head()[0]
        headset.set("right", "thumbstick/y", 0.8)
        with_arc = wearer.eye(f"{world}-arc-{attempt}.png")
        headset.set("right", "thumbstick/y", 0)
        wearer.settle()
        if apart(wearer.head()[0], here) > 0.5:
            assert count(with_arc, green) > greens + 40, "the arc that teleported was green"
            hops += 1
            if hops == 2:
                break
    assert hops >= 1, "at least one hop along a green arc"

    # Aimed steeply up, the arc meets a ceiling or wall, or is still in the air when its flight ends: it is red, and
    # the release goes nowhere. (A wall right at the user's nose would give an arc too short to see.)
    headset.aim(60)
    wearer.settle()
    here = wearer.head()[0]
    headset.set("right", "thumbstick/y", 0.8)
    with_arc = wearer.eye(f"{world}-arc-up.png")
    headset.set("right", "thumbstick/y", 0)
    wearer.settle()
    assert apart(wearer.head()[0], here) < 0.05, "a red arc teleports nowhere"
    # Nothing moved, so the view without the arc is the same but for the arc itself.
    without = wearer.eye(f"{world}-after-up.png")
    assert arc_pixels(with_arc, without, red) > 30, "the arc that went nowhere was red"
    assert arc_pixels(with_arc, without, green) < 10
