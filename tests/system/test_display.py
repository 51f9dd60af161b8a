"""The --display choice: the headset through the OpenXR loader (here the test runtime), a window under a virtual
X server, or none; what happens without a runtime; and ending in order on a signal."""

import os
import signal
import subprocess
import time
from pathlib import Path

import pytest

from harness import CLIENT_EXIT_SECONDS, client_executable, wait_until

START_TIMEOUT = 60.0  # a sanitizer build takes its time over the first frames


def runtime_manifest(exe: str) -> Path:
    return Path(exe).parent / "xr-test-runtime" / "xr_test_runtime.json"


@pytest.fixture
def no_runtime(tmp_path):
    return {"XR_RUNTIME_JSON": str(tmp_path / "no-runtime.json"), "DISPLAY": ""}


def test_openxr_without_a_runtime_fails_with_one_error(client_exe, tmp_path, no_runtime):
    env = dict(os.environ, XDG_DATA_HOME=str(tmp_path), **no_runtime)
    result = subprocess.run(
        [client_exe, "--display", "openxr"], env=env, capture_output=True, text=True, timeout=START_TIMEOUT
    )
    assert result.returncode == 2
    errors = [line for line in result.stderr.splitlines() if line.strip()]
    assert len(errors) == 1, result.stderr
    assert "OpenXR" in errors[0]


def test_the_default_without_runtime_or_x_server_is_none(launch, no_runtime):
    client = launch(display="", env=no_runtime)
    client.wait_for_log(r"\[Xr\] display none", timeout=START_TIMEOUT)
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=START_TIMEOUT)
    client.stop(expect_code=0)


def test_the_headset_runs_focused_draws_both_eyes_and_ends_its_session_on_sigint(launch, client_exe, tmp_path):
    runtime_out = tmp_path / "runtime"
    runtime_out.mkdir()
    script = runtime_out / "script.txt"
    script.write_text("eye_size 32 24\n")
    client = launch(
        display="openxr",
        env={
            "XR_RUNTIME_JSON": str(runtime_manifest(client_exe)),
            "QUAMEL_XR_TEST_SCRIPT": str(script),
            "QUAMEL_XR_TEST_OUT": str(runtime_out),
        },
    )
    client.wait_for_log(r"\[Xr\] display openxr", timeout=START_TIMEOUT)
    client.wait_for_log(r"\[Xr\] session visible -> focused", timeout=START_TIMEOUT)
    wait_until(lambda: (runtime_out / "eye-left.png").exists() and (runtime_out / "eye-right.png").exists(),
               START_TIMEOUT, "both eye pictures")
    client.stop(expect_code=0)
    # Stopping, idle and exiting, by the runtime's numbers: the session was handed back in order.
    assert (runtime_out / "states.txt").read_text().split()[-3:] == ["6", "1", "8"]
    assert not (runtime_out / "errors.txt").exists(), (runtime_out / "errors.txt").read_text()


def test_the_window_opens_and_sigterm_ends_it_in_order(launch, x_server, no_runtime):
    client = launch(display="", env={**no_runtime, "DISPLAY": x_server})
    client.wait_for_log(r"\[Xr\] window 1280x720", timeout=START_TIMEOUT)
    client.wait_for_log(r"\[Xr\] display window", timeout=START_TIMEOUT)
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=START_TIMEOUT)
    started = time.monotonic()
    client.process.send_signal(signal.SIGTERM)
    assert client.process.wait(timeout=CLIENT_EXIT_SECONDS) == 0
    assert time.monotonic() - started < CLIENT_EXIT_SECONDS
