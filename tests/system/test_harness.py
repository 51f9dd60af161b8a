"""The harness itself, against the stand-in and a small fake of the client, so that it is known to work
before the real executable exists."""

import os
import re
import time
from pathlib import Path

import pytest

from harness import DebugChannel, Launcher, client_executable

FAKE_CLIENT = str(Path(__file__).resolve().parent / "fake_client.py")


@pytest.fixture
def fake_launch(standin, tmp_path):
    launcher = Launcher(FAKE_CLIENT, standin, tmp_path)
    try:
        yield launcher
    finally:
        launcher.close()


def test_standin_serves_on_loopback_and_keeps_forwarded_lines(standin):
    assert re.fullmatch(r"http://127\.0\.0\.1:\d+", standin.url)
    standin.call("POST", "/api/debug/logs", "first\nsecond\n", anon_id="abc")
    assert standin.wait_for_logs("abc", "second") == ["first", "second"]
    assert standin.state()["users"][0]["id"] == "abc"
    with pytest.raises(AssertionError, match="timed out"):
        standin.wait_for_logs("nobody", timeout=0.2)


def test_client_gets_a_fresh_data_directory_and_the_standin_as_backend(fake_launch, standin, tmp_path):
    client = fake_launch()
    setup = client.wait_for_log(r"\[Fake\] display=(\S+) ice=(\S+) api=(\S+) data=(\S+)")
    assert setup.groups() == ("none", "127.0.0.1", standin.url, str(client.data_dir))
    assert client.data_dir.parent.parent == tmp_path and client.instance_dir == client.data_dir

    client.wait_for_log(r"\[Scene\] loaded Home")
    assert re.fullmatch(r"[0-9a-f]{32}", client.anon_id)
    standin.wait_for_logs(client.anon_id, r"^\d\d:\d\d:\d\d\.\d{3} I \[Scene\] loaded Home$")

    started = time.monotonic()
    assert client.stop() == 0 and time.monotonic() - started < 2
    assert client.lines[-1] == "[Fake] stopped"


def test_client_left_running_is_stopped_at_the_end(standin, tmp_path):
    launcher = Launcher(FAKE_CLIENT, standin, tmp_path)
    client = launcher(user_id=None)
    assert re.fullmatch(r"[0-9a-f]{32}", client.anon_id)  # read from the identity line
    launcher.close()
    assert client.process.returncode == 0


def test_debug_channel_round_trip_in_an_instance_directory(fake_launch):
    client = fake_launch(instance="b")
    assert client.instance_dir == client.data_dir / "inst-b"
    channel = DebugChannel(client.instance_dir)

    [unknown] = channel.send("Frobnicate now")
    assert unknown.text == "unknown cmd 'frobnicate'" and unknown.frame > 0
    first, second = channel.send("echo one|two", lines=2)
    assert (first.text, second.text) == ("one", "two") and first.frame == second.frame >= unknown.frame
    assert [result.text for result in channel.send("echo x|y|done", until="^done$")] == ["x", "y", "done"]
    assert not channel.cmd_path.exists()


def test_waiting_on_a_client_that_exited_fails_at_once_with_its_code(fake_launch):
    client = fake_launch("--exit-code", "3")
    with pytest.raises(AssertionError, match="exited with 3") as failure:
        client.wait_for_log(r"\[Scene\] loaded Home", timeout=20)
    assert "failing on purpose" in str(failure.value)
    assert client.stop(expect_code=3) == 3


def test_a_client_that_ignores_sigint_fails_its_stop_and_is_killed(fake_launch):
    client = fake_launch("--stubborn")
    client.wait_for_log(r"\[Scene\] loaded Home")
    with pytest.raises(AssertionError, match="did not exit within 0.5 s"):
        client.stop(timeout=0.5)
    assert client.process.returncode is not None


@pytest.mark.parametrize(
    "report",
    ["==123==ERROR: LeakSanitizer: detected memory leaks", "src/a.cpp:3:5: runtime error: signed integer overflow"],
)
def test_a_client_that_reports_a_sanitizer_fault_fails_its_stop_though_it_exits_0(fake_launch, report):
    client = fake_launch("--report", report)
    client.wait_for_log(r"\[Scene\] loaded Home")
    with pytest.raises(AssertionError, match="reported faults"):
        client.stop()
    assert client.process.returncode == 0


@pytest.mark.parametrize(
    "environ, outcome", [({}, pytest.skip.Exception), ({"QUAMEL_EXE": os.devnull}, pytest.fail.Exception)]
)
def test_client_executable_skips_when_unset_and_fails_when_not_runnable(environ, outcome):
    with pytest.raises(outcome):
        client_executable(environ)
