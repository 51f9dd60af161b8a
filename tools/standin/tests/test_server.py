import json
import re
import signal
import subprocess
import urllib.request
from pathlib import Path

import pytest

from standin_client import call, run_async

ENTRY = Path(__file__).resolve().parents[1] / "standin.py"
PYTHON = "/usr/bin/python3"
DIRECT = urllib.request.build_opener(urllib.request.ProxyHandler({}))  # loopback, never through a proxy


@pytest.mark.parametrize("signum", [signal.SIGINT, signal.SIGTERM])
def test_prints_its_address_serves_and_stops_cleanly_on_a_signal(signum):
    server = subprocess.Popen(
        [PYTHON, str(ENTRY), "--port", "0", "--video-codec", "h264"],
        stdout=subprocess.PIPE,
        stderr=subprocess.PIPE,
        text=True,
    )
    try:
        line = server.stdout.readline()
        match = re.fullmatch(r"standin listening on (http://127\.0\.0\.1:(\d+))\n", line)
        assert match, f"first line was {line!r}"
        with DIRECT.open(match.group(1) + "/_standin/state", timeout=10) as reply:
            assert json.load(reply)["rooms"][0]["code"] == "123456"
        with DIRECT.open(match.group(1) + "/_standin/host", timeout=10) as reply:
            assert json.load(reply)["video_codec"] == "h264"

        server.send_signal(signum)
        assert server.wait(timeout=5) == 0
        assert server.stderr.read() == ""
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()


@pytest.mark.parametrize("host", ["0.0.0.0", "192.168.1.10", "example.invalid"])
def test_refuses_to_listen_beyond_loopback(host):
    result = subprocess.run([PYTHON, str(ENTRY), "--host", host, "--port", "0"], capture_output=True, text=True)
    assert result.returncode == 2 and "loopback" in result.stderr and result.stdout == ""


def test_rooms_open_in_the_world_it_was_started_with_and_return_to_it_on_reset():
    from standin.serve import parse_args
    from standin.store import HOSTED_ROOM_CODE, Backend

    args = parse_args(["--world", "cinema-lounge"])
    backend = Backend(world_id=args.world)
    assert backend.rooms[HOSTED_ROOM_CODE].world_id == "cinema-lounge"
    backend.rooms[HOSTED_ROOM_CODE].world_id = "garden-cafe"
    backend.reset()
    assert backend.rooms[HOSTED_ROOM_CODE].world_id == "cinema-lounge"
    assert Backend().rooms[HOSTED_ROOM_CODE].world_id == ""


@run_async
async def test_the_guests_it_was_started_with_sit_in_the_room_and_are_seated_again_on_reset(tmp_path):
    from aiohttp.test_utils import TestClient, TestServer

    from standin.app import make_app
    from standin.serve import parse_args

    (tmp_path / "a.vrm").write_bytes(b"glTF" + bytes(20))
    args = parse_args(["--guest", "Robin", "--avatars", str(tmp_path)])
    async with TestClient(TestServer(make_app(avatars=args.avatars, guests=args.guest))) as client:
        [robin] = (await call(client, "GET", "/_standin/guests"))["guests"]
        assert robin["display_name"] == "Robin" and robin["avatar"].endswith(".vrm") and len(robin["avatar"]) == 68
        await call(client, "POST", "/_standin/guests", 201, json={"display_name": "Sam"})
        await call(client, "POST", "/_standin/reset")
        assert [g["display_name"] for g in (await call(client, "GET", "/_standin/guests"))["guests"]] == ["Robin"]
