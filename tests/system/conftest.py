"""Fixtures of the end-to-end tests: a stand-in backend per test, and clients started against it.

The client is the executable named by QUAMEL_EXE; tests that need it skip when it is not set.
"""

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
