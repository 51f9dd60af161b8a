"""Two real clients in one room, each in a headset of the test runtime: each sees the other wear the avatar that only
its owner had, named, standing where its wearer stands and following the head and hands, and sees its emotes."""

import hashlib
import json
import math
import os
import re
import shutil
from pathlib import Path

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

    def pose(self, x, z, facing, left_raised=False, look_up=0):
        """The head at (x, z), facing AHEAD or ROUND and looking up by `look_up` degrees, and the hands held before
        it."""
        yaw = 0 if facing == AHEAD else 180
        lines = ["eye_size 64 48", "frame_rate 30", f"head {x:g} {HEAD_HEIGHT:g} {z:g} {orientation(yaw, look_up)}"]
        for hand, (side, up, ahead) in HANDS_DOWN.items():
            if hand == "left" and left_raised:
                side, up, ahead = HAND_RAISED
            grip = (x + facing * side, HEAD_HEIGHT + up, z - facing * ahead)
            lines.append(f"grip {hand} " + " ".join(f"{value:g}" for value in grip) + " " + orientation(yaw, 0))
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
    headset = Headset(tmp_path / f"headset-{instance}")
    # SDL's dummy driver is a microphone, and the tone stands in for a voice.
    env = {"DISPLAY": None, "SDL_AUDIODRIVER": "dummy", "QUAMEL_SIM_TONE": "1", **headset.env(client_exe)}
    client = launch(instance=instance, data_home=data_home, display="openxr", env=env)
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    DebugChannel(client.instance_dir).send(f"join {ROOM}")
    client.wait_for_log(r"\[Scene\] loaded InRoom", timeout=BOOT_TIMEOUT)
    return client, digest, headset


def avatar_position(viewer, peer):
    """Where the viewer shows the VRM avatar of `peer`, by its state dump: the point on the floor below the head."""
    mark = viewer.mark()
    DebugChannel(viewer.instance_dir).send("dumpstate")
    line = viewer.wait_for_log(rf"STATE avatar\[\d+\] VRM name='Remote-VRM-{re.escape(peer)}' .* pos=\(([-\d.]+), "
                               r"[-\d.]+, ([-\d.]+)\)", since=mark)
    return float(line.group(1)), float(line.group(2))


def head_position(client):
    """Where the client's own camera is, on the floor plan."""
    mark = client.mark()
    DebugChannel(client.instance_dir).send("dumpstate")
    line = client.wait_for_log(r"STATE scene=.* pos=\(([-\d.]+), [-\d.]+, ([-\d.]+)\) fwd=", since=mark)
    return float(line.group(1)), float(line.group(2))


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
    for viewer, wearer, peer in ((first, second, second_peer), (second, first, first_peer)):
        wait_until(lambda: planar_distance(avatar_position(viewer, peer), head_position(wearer)) < PLACE_TOLERANCE,
                   SETTLE_TIMEOUT, f"{peer}'s avatar to stand below its head")
    assert planar_distance(head_position(first), head_position(second)) == pytest.approx(2 * APART, abs=0.05)
    for client, name in ((first, "presence-a-sees-b"), (second, "presence-b-sees-a")):
        screenshot(client, name)

    # The second one sidesteps, a little at a time, raising its left hand; the first sees the avatar walk along
    # with it, through the places in between, and stop where its wearer stopped.
    start = avatar_position(first, second_peer)
    seen = []
    for step in range(1, STEPS + 1):
        x = SIDESTEP * step / STEPS
        second_headset.pose(x, -APART, ROUND, left_raised=True)
        seen.append(planar_distance(start, avatar_position(first, second_peer)))
    assert len({round(d, 2) for d in seen if PLACE_TOLERANCE / 2 < d < SIDESTEP - PLACE_TOLERANCE / 2}) >= 2, seen
    wait_until(lambda: planar_distance(avatar_position(first, second_peer), head_position(second)) < PLACE_TOLERANCE,
               SETTLE_TIMEOUT, "the second avatar to follow its wearer")
    assert planar_distance(start, avatar_position(first, second_peer)) == pytest.approx(SIDESTEP, abs=PLACE_TOLERANCE)
    screenshot(first, "presence-a-sees-b-step-aside")

    # Emotes, the wave among them, show on the sender's avatar at the other end.
    # The label floats high over the head, so the first one looks up for it.
    first_headset.pose(0, APART, AHEAD, look_up=LOOK_UP)
    mark = first.mark()
    DebugChannel(second.instance_dir).send("emote wave")
    first.wait_for_log(rf"\[EmoteSync:remote\] peer={re.escape(second_peer)} plays 'wave'", timeout=JOIN_TIMEOUT, since=mark)
    screenshot(first, "presence-a-sees-b-wave")
    mark = second.mark()
    DebugChannel(first.instance_dir).send("emote happy 4000")
    second.wait_for_log(rf"\[EmoteSync:remote\] peer={re.escape(first_peer)} plays 'happy'", timeout=JOIN_TIMEOUT,
                        since=mark)

    # Whoever leaves takes the avatar along.
    second.stop()
    first.wait_for_log(rf"\[RoomCast\] peer '{second_peer}' gone from room\.state", timeout=JOIN_TIMEOUT)


def planar_distance(a, b):
    return ((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2) ** 0.5
