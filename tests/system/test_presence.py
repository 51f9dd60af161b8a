"""Two real clients in one room, each in a headset of the test runtime: each sees the other wear the avatar that only
its owner had, named, standing where its wearer stands and following the head and hands, and sees its emotes."""

import hashlib
import json
import math
import os
import re
import shutil
from pathlib import Path
from typing import NamedTuple

import pytest

from harness import DebugChannel, wait_until
from test_display import runtime_manifest
from test_screenshots import keep_picture, png_pixels

BOOT_TIMEOUT = 90.0
JOIN_TIMEOUT = 90.0
# Loading a stranger's VRM under the sanitizers, while another client draws in software, takes a while.
LOAD_TIMEOUT = 240.0
ROOM = "123456"
# Poses of the test runtime's stage space (-z ahead). Each wearer stands where the spawn put its head, then steps:
# the first back and the second ahead and round, so that they face each other across two metres.
APART = 1.0
HEAD_HEIGHT = 1.6
AHEAD, ROUND = 1, -1
# Where the hands are held from the head, sideways (+ right), up and ahead: low in front, or one raised high.
HANDS_DOWN = {"left": (-0.2, -0.45, 0.3), "right": (0.2, -0.45, 0.3)}
HAND_RAISED = (-0.3, 0.25, 0.2)
# The second wearer then steps this far to its left, which is the first one's right, raising its left hand.
SIDESTEP = 0.8
LOOK_UP = 15
# The tone that stands in for each microphone is heard at a couple of metres well above this, in either ear; a
# voice ahead is about as loud in both, one to the right clearly louder there.
HEARD = 0.005
CENTRED = 0.08
TO_ONE_SIDE = 0.15
MOUTH_OPEN = 0.05
SILENT = 0.001
STEPS = 8
# Remote poses are smoothed; after this long the avatar has caught up with its wearer.
SETTLE_TIMEOUT = 30.0
PLACE_TOLERANCE = 0.25


def sample_path(relative):
    root = os.environ.get("QUAMEL_SAMPLES")
    path = Path(root) / relative if root else None
    return path if path and path.is_file() else None


def seed_library(data_dir, avatar):
    """An avatar library holding one file, worn: what a user has after importing it."""
    data = avatar.read_bytes()
    digest = hashlib.sha256(data).hexdigest()
    folder = data_dir / "avatars"
    (folder / "files").mkdir(parents=True)
    shutil.copyfile(avatar, folder / "files" / f"{digest}.vrm")
    entry = {"hash": digest, "file_name": avatar.name, "display_name": avatar.stem, "size": len(data),
             "source": "catalogue:test", "added_at": 1, "last_used_at": 1}
    (folder / "library.json").write_text(json.dumps({"schema": 1, "entries": [entry], "active_hash": digest}))
    return digest


def orientation(yaw, pitch):
    """A turn about the vertical, then a nod upwards, both in degrees, as the script's quaternion x y z w."""
    sy, cy = math.sin(math.radians(yaw) / 2), math.cos(math.radians(yaw) / 2)
    sx, cx = math.sin(math.radians(pitch) / 2), math.cos(math.radians(pitch) / 2)
    return " ".join(f"{value:.6g}" for value in (cy * sx, sy * cx, -sy * sx, cy * cx))


class Headset:
    """The test runtime's script for one client, which it reads again every frame."""

    def __init__(self, folder: Path):
        folder.mkdir()
        self.folder = folder
        self.script = folder / "script.txt"
        self.pose(0, 0, AHEAD)

    def pose(self, x, z, facing, left_raised=False, look_up=0, look_left=0):
        """The head at (x, z), facing AHEAD or ROUND, turned to the left and up by so many degrees, and the hands
        held before the body."""
        yaw = 0 if facing == AHEAD else 180
        head = orientation(yaw + look_left, look_up)
        lines = ["eye_size 64 48", "frame_rate 30", f"head {x:g} {HEAD_HEIGHT:g} {z:g} {head}"]
        for hand, (side, up, ahead) in HANDS_DOWN.items():
            if hand == "left" and left_raised:
                side, up, ahead = HAND_RAISED
            grip = (x + facing * side, HEAD_HEIGHT + up, z - facing * ahead)
            lines.append(f"grip {hand} " + " ".join(f"{value:g}" for value in grip) + " " + orientation(yaw, 0))
        self.publish(lines)

    def publish(self, lines):
        """Replaces the script whole, so that the runtime never reads half of it."""
        staging = self.script.with_suffix(".part")
        staging.write_text("\n".join(lines) + "\n")
        os.replace(staging, self.script)

    def env(self, exe):
        return {"XR_RUNTIME_JSON": str(runtime_manifest(exe)), "QUAMEL_XR_TEST_SCRIPT": str(self.script),
                "QUAMEL_XR_TEST_OUT": str(self.folder)}


def join_with(launch, client_exe, tmp_path, instance, avatar):
    # The avatar library belongs to the data directory, so each user gets one of their own.
    data_home = tmp_path / f"home-{instance}"
    digest = seed_library(data_home / "quamel", avatar)
    # Each has turned the desktop's sound off, so that what the ears get is the other's voice.
    (data_home / "quamel" / "prefs.json").write_text(json.dumps({"floats": {"quamel.host_stream_volume": 0}}))
    headset = Headset(tmp_path / f"headset-{instance}")
    # SDL's dummy driver is a microphone, and the tone stands in for a voice.
    env = {"DISPLAY": None, "SDL_AUDIODRIVER": "dummy", "QUAMEL_SIM_TONE": "1", **headset.env(client_exe)}
    client = launch(instance=instance, data_home=data_home, display="openxr", env=env)
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    DebugChannel(client.instance_dir).send(f"join {ROOM}")
    client.wait_for_log(r"\[Scene\] loaded InRoom", timeout=BOOT_TIMEOUT)
    return client, digest, headset


class View(NamedTuple):
    """What a viewer's state dump says: its own head on the floor plan, how loud each ear is, and where the other's
    VRM avatar stands and how far its mouth is open."""

    head: tuple
    ears: tuple
    other: tuple
    mouth: float


def look(viewer, peer=None):
    mark = viewer.mark()
    DebugChannel(viewer.instance_dir).send("dumpstate")
    head = viewer.wait_for_log(r"STATE scene=.* pos=\(([-\d.]+), [-\d.]+, ([-\d.]+)\) fwd=", since=mark)
    ears = viewer.wait_for_log(r"STATE hearing left=([\d.]+) right=([\d.]+)", since=mark)
    if peer is None:
        return View((float(head.group(1)), float(head.group(2))), (float(ears.group(1)), float(ears.group(2))), None, 0)
    other = viewer.wait_for_log(rf"STATE avatar\[\d+\] VRM name='Remote-VRM-{re.escape(peer)}' .* pos=\(([-\d.]+), "
                                r"[-\d.]+, ([-\d.]+)\) .* mouth=([\d.]+)", since=mark)
    return View((float(head.group(1)), float(head.group(2))), (float(ears.group(1)), float(ears.group(2))),
                (float(other.group(1)), float(other.group(2))), float(other.group(3)))


def screenshot(client, name):
    DebugChannel(client.instance_dir).send(f"screenshot {name}")
    shot = client.instance_dir / f"{name}.png"
    wait_until(shot.exists, BOOT_TIMEOUT, "the screenshot")
    client.wait_for_log(rf"\[ScreenshotRequestHandler\] wrote .*{name}\.png")
    keep_picture(shot, f"{name}.png")
    width, height, _ = png_pixels(shot)
    assert (width, height) == (1280, 720)


def test_two_headsets_see_each_others_own_avatars_follow_them_and_their_emotes(launch, client_exe, standin,
                                                                              tmp_path):
    first_avatar = sample_path("avatars/vrm0_godette.vrm")
    second_avatar = sample_path("avatars/vrm0_witch.vrm")
    if not first_avatar or not second_avatar:
        pytest.skip("QUAMEL_SAMPLES is not set")
    first, first_hash, first_headset = join_with(launch, client_exe, tmp_path, "a", first_avatar)
    second, second_hash, second_headset = join_with(launch, client_exe, tmp_path, "b", second_avatar)
    first_peer, second_peer = f"anon-{first.anon_id}:quest", f"anon-{second.anon_id}:quest"

    for client, digest, peer in ((first, first_hash, first_peer), (second, second_hash, second_peer)):
        client.wait_for_log(rf"\[LocalAvatarMirror\] announced wearing poolKey={digest}\.vrm .* as peer_id={peer}",
                            timeout=JOIN_TIMEOUT)
        client.wait_for_log(rf"\[peer-avatar\] announced {digest}\.vrm as {peer}", timeout=JOIN_TIMEOUT)

    # Each is first the robot at its place, then the avatar its owner announced, which the other had never had.
    for viewer, other, digest in ((first, second_peer, second_hash), (second, first_peer, first_hash)):
        viewer.wait_for_log(rf"\[RoomCast\] peer {other} wears '{digest}\.vrm'|\[RoomCast:avatar\] APPLY path  "
                            rf"peer={other} file={digest}\.vrm", timeout=JOIN_TIMEOUT)
        viewer.wait_for_log(rf"\[RoomCast:avatar\] peer={other} now wears a VRM avatar for '{digest}\.vrm'",
                            timeout=LOAD_TIMEOUT)
        viewer.wait_for_log(rf"\[RoomCast:name\] peer={other} → ", timeout=JOIN_TIMEOUT)

    # The spawn put both heads on one spot; now they step apart and face each other, and each sees the other's
    # avatar stand below its wearer's head, as far away as the steps took them.
    first_headset.pose(0, APART, AHEAD)
    second_headset.pose(0, -APART, ROUND)
    pairs = ((first, first_peer, second, second_peer), (second, second_peer, first, first_peer))
    for viewer, _, wearer, peer in pairs:
        wait_until(lambda: planar_distance(look(viewer, peer).other, look(wearer).head) < PLACE_TOLERANCE,
                   SETTLE_TIMEOUT, f"{peer}'s avatar to stand below its head")
    assert planar_distance(look(first, second_peer).head, look(second, first_peer).head) == pytest.approx(
        2 * APART, abs=0.05)
    # Each hears the other's voice straight ahead, in both ears alike, and sees the other's lips move with it.
    for viewer, _, _, peer in pairs:
        view = wait_until(lambda: opened(look(viewer, peer)), SETTLE_TIMEOUT, f"{peer}'s mouth to move")
        assert min(view.ears) > HEARD, view
        assert balance(view) == pytest.approx(0, abs=CENTRED), view
    for client, name in ((first, "presence-a-sees-b"), (second, "presence-b-sees-a")):
        screenshot(client, name)

    # The second one sidesteps, a little at a time, raising its left hand; the first sees the avatar walk along
    # with it, through the places in between, and stop where its wearer stopped.
    start = look(first, second_peer).other
    seen = []
    for step in range(1, STEPS + 1):
        x = SIDESTEP * step / STEPS
        second_headset.pose(x, -APART, ROUND, left_raised=True)
        seen.append(planar_distance(start, look(first, second_peer).other))
    assert len({round(d, 2) for d in seen if PLACE_TOLERANCE / 2 < d < SIDESTEP - PLACE_TOLERANCE / 2}) >= 2, seen
    wait_until(lambda: planar_distance(look(first, second_peer).other, look(second).head) < PLACE_TOLERANCE,
               SETTLE_TIMEOUT, "the second avatar to follow its wearer")
    assert planar_distance(start, look(first, second_peer).other) == pytest.approx(SIDESTEP, abs=PLACE_TOLERANCE)
    screenshot(first, "presence-a-sees-b-step-aside")

    # Each turns its head to the left, and hears the other in the right ear; then to the right, and in the left.
    for look_left, side in ((90, 1), (-90, -1)):
        first_headset.pose(0, APART, AHEAD, look_left=look_left)
        second_headset.pose(SIDESTEP, -APART, ROUND, look_left=look_left)
        for viewer, _, _, peer in pairs:
            wait_until(lambda: side * balance(look(viewer, peer)) > TO_ONE_SIDE, SETTLE_TIMEOUT,
                       f"{peer}'s voice on the {'right' if side > 0 else 'left'}")
    first_headset.pose(0, APART, AHEAD)

    # With the other muted there is nothing left to hear: neither hears its own voice.
    for viewer, _, _, peer in pairs:
        DebugChannel(viewer.instance_dir).send("mutepeer 0", until=r"mutepeer \[0\] .*SetPeerMuted\(True\)")
        wait_until(lambda: max(look(viewer, peer).ears) < SILENT, SETTLE_TIMEOUT, f"{peer}'s voice to stop")
        DebugChannel(viewer.instance_dir).send("mutepeer 0", until=r"SetPeerMuted\(False\)")

    # Emotes, the wave among them, show on the sender's avatar at the other end.
    # The label floats high over the head, so the first one looks up for it.
    first_headset.pose(0, APART, AHEAD, look_up=LOOK_UP)
    mark = first.mark()
    DebugChannel(second.instance_dir).send("emote wave")
    first.wait_for_log(rf"\[EmoteSync:remote\] peer={re.escape(second_peer)} plays 'wave'", timeout=JOIN_TIMEOUT, since=mark)
    screenshot(first, "presence-a-sees-b-wave")
    second_headset.pose(SIDESTEP, -APART, ROUND, look_up=LOOK_UP)
    mark = second.mark()
    DebugChannel(first.instance_dir).send("emote happy 4000")
    second.wait_for_log(rf"\[EmoteSync:remote\] peer={re.escape(first_peer)} plays 'happy'", timeout=JOIN_TIMEOUT,
                        since=mark)
    screenshot(second, "presence-b-sees-a-happy")

    # Whoever leaves takes the avatar along.
    second.stop()
    first.wait_for_log(rf"\[RoomCast\] peer '{second_peer}' gone from room\.state", timeout=JOIN_TIMEOUT)


def opened(view):
    return view if view.mouth > MOUTH_OPEN else None


def balance(view):
    """From -1 (heard in the left ear only) to 1 (the right only)."""
    left, right = view.ears
    return (right - left) / (right + left) if right + left > 0 else 0


def planar_distance(a, b):
    return ((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5
