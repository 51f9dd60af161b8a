"""Fixtures of the end-to-end tests: a stand-in backend per test, and clients started against it.

The client is the executable named by QUAMEL_EXE; tests that need it skip when it is not set.
"""

import os
import shutil
import subprocess

import pytest

from harness import Launcher, StandIn, client_executable


@pytest.fixture
def standin(tmp_path):
    backend = StandIn.start(tmp_path)
    try:
        yield backend
    finally:
        backend.stop()


@pytest.fixture
def client_exe():
    return client_executable()


@pytest.fixture
def launch(client_exe, standin, tmp_path):
    """launch(*args, env=..., instance=..., user_id=..., data_home=...) -> ClientProcess"""
    launcher = Launcher(client_exe, standin, tmp_path)
    try:
        yield launcher
    finally:
        launcher.close()


@pytest.fixture
def x_server():
    """A virtual X server of its own, for the window display; its name, like ":5"."""
    if not shutil.which("Xvfb"):
        pytest.skip("no Xvfb")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1600x900x24", "-nolisten", "tcp"],
        pass_fds=(write_end,),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        display = ":" + numbers.readline().strip()
    try:
        yield display
    finally:
        server.terminate()
        server.wait(timeout=10)
