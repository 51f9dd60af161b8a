"""The room host's avatar pool from the real client: its list arrives with thumbnails, and a newcomer whom the room
lists without an avatar of their own puts on the host's default, fetched in chunks into the avatar library."""

import hashlib
import json
import os
import re
import shutil
from pathlib import Path

import pytest

from harness import DebugChannel, Launcher, StandIn, client_executable

BOOT_TIMEOUT = 60.0
FETCH_TIMEOUT = 90.0
DEFAULT_AVATAR = Path("avatars") / "vrm0_godette.vrm"


@pytest.fixture
def pool_host(tmp_path):
    """A stand-in whose host PC keeps one avatar in its pool and names it the room's default."""
    samples = os.environ.get("QUAMEL_SAMPLES", "")
    if not samples:
        pytest.skip("QUAMEL_SAMPLES is not set")
    folder = tmp_path / "host-avatars"
    folder.mkdir()
    avatar = Path(samples) / DEFAULT_AVATAR
    shutil.copy(avatar, folder)
    backend = StandIn.start(tmp_path, ["--avatars", str(folder)])
    digest = hashlib.sha256(avatar.read_bytes()).hexdigest()
    try:
        backend.call("POST", "/_standin/host", {"default_avatar": digest + ".vrm"})
        yield backend, digest, avatar.stat().st_size
    finally:
        backend.stop()


def test_a_newcomer_without_an_avatar_wears_the_hosts_default_from_its_pool(pool_host, tmp_path):
    standin, digest, size = pool_host
    key = digest + ".vrm"
    launcher = Launcher(client_executable(), standin, tmp_path)
    try:
        client = launcher()
        client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
        mark = client.mark()
        DebugChannel(client.instance_dir).send("join 123456")

        client.wait_for_log(r"\[AvatarPoolSync\] pool updated: 1 avatar\(s\) available", since=mark)
        client.wait_for_log(r"\[AvatarPoolSync\] background thumbnail decode complete: 1/1 entries had inline "
                            r"thumbnails", since=mark)
        client.wait_for_log(r"\[HostDefaultAvatarAutoPick\] requesting host's default avatar: " + key, since=mark)
        client.wait_for_log(rf"\[AvatarPoolSync\] received {key} \({size} bytes\) → library hash={digest}",
                            timeout=FETCH_TIMEOUT, since=mark)
        client.wait_for_log(r"\[HostDefaultAvatarAutoPick\] applied host default avatar: " + key, since=mark)
        # The avatar is worn once it has loaded: its own portrait then becomes the library entry's thumbnail.
        client.wait_for_log(r"\[LocalAvatarMirror\] attached VRM-embedded thumbnail to library entry hash=" + digest,
                            timeout=FETCH_TIMEOUT, since=mark)

        library = client.data_dir / "avatars"
        entries = json.loads((library / "library.json").read_text())["entries"]
        [entry] = [entry for entry in entries if entry["hash"] == digest]
        assert entry["file_name"] == key
        assert re.fullmatch(r"host:\S+", entry["source"]), entry["source"]
        stored = (library / "files" / f"{digest}.vrm").read_bytes()
        assert hashlib.sha256(stored).hexdigest() == digest, "the library holds the bytes the host sent"
        assert not any("reassembly incomplete" in line or "library add failed" in line for line in client.lines)
    finally:
        launcher.close()
