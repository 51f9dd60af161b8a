"""Two real clients in one room: each sees the other wear the avatar that only its owner had, named and in place."""

import hashlib
import json
import os
import shutil
import time
from pathlib import Path

import pytest

from harness import DebugChannel, wait_until
from test_screenshots import keep_picture, png_pixels

BOOT_TIMEOUT = 60.0
JOIN_TIMEOUT = 90.0
# Loading a stranger's VRM under the sanitizers takes a while.
LOAD_TIMEOUT = 180.0
ROOM = "123456"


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


def join_with(launch, tmp_path, instance, avatar):
    # The avatar library belongs to the data directory, so each user gets one of their own.
    data_home = tmp_path / f"home-{instance}"
    digest = seed_library(data_home / "quamel", avatar)
    client = launch(instance=instance, data_home=data_home, env={"DISPLAY": None})
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    DebugChannel(client.instance_dir).send(f"join {ROOM}")
    client.wait_for_log(r"\[Scene\] loaded InRoom", timeout=BOOT_TIMEOUT)
    return client, digest


def test_two_clients_see_each_others_own_avatars_with_their_names(launch, standin, tmp_path):
    first_avatar = sample_path("avatars/vrm1_debug_robot.vrm")
    second_avatar = sample_path("avatars/vrm0_witch.vrm")
    if not first_avatar or not second_avatar:
        pytest.skip("QUAMEL_SAMPLES is not set")
    first, first_hash = join_with(launch, tmp_path, "a", first_avatar)
    second, second_hash = join_with(launch, tmp_path, "b", second_avatar)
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

    # A little later both have moved each other on the poses that the host relays; then each looks at the room.
    time.sleep(2)
    for client, name in ((first, "presence-seen-by-a"), (second, "presence-seen-by-b")):
        DebugChannel(client.instance_dir).send(f"screenshot {name}")
        shot = client.instance_dir / f"{name}.png"
        wait_until(shot.exists, BOOT_TIMEOUT, "the screenshot")
        client.wait_for_log(rf"\[ScreenshotRequestHandler\] wrote .*{name}\.png")
        keep_picture(shot, f"{name}.png")
        width, height, _ = png_pixels(shot)
        assert (width, height) == (1280, 720)

    # Whoever leaves takes the avatar along.
    second.stop()
    first.wait_for_log(rf"\[RoomCast\] peer '{second_peer}' gone from room\.state", timeout=JOIN_TIMEOUT)
