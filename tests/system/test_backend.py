"""The client against its backend: the profile name, a backend that is down or misbehaves, crash uploads."""

import json
import uuid

import pytest

from harness import wait_until

BOOT_TIMEOUT = 60.0


def profile_name(standin, user_id):
    return standin.call("GET", "/api/me/profile", anon_id=user_id)["display_name"]


def test_a_chosen_name_is_pushed_and_a_new_device_takes_it_over(launch, standin):
    first = launch(env={"QUAMEL_DISPLAY_NAME": "Ann"})
    first.wait_for_log(r"pushed local display name to profile: 'Ann'", timeout=BOOT_TIMEOUT)
    assert profile_name(standin, first.anon_id) == "Ann"
    first.stop()

    second = launch(user_id=first.anon_id)
    second.wait_for_log(r"restored display name from profile: 'Ann'", timeout=BOOT_TIMEOUT)
    identity = json.loads((second.instance_dir / "identity.json").read_text())
    assert identity["display_name"] == "Ann"


@pytest.mark.parametrize(
    "fault, reason",
    [
        ({"status": 500}, r"HTTP/1\.1 500"),
        ({"body": "<html>this is not json"}, r"parse error"),
    ],
    ids=["error status", "garbage"],
)
def test_a_misbehaving_backend_still_lets_the_client_start_and_says_why(launch, standin, fault, reason):
    standin.fault(**fault)
    client = launch()
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    client.wait_for_log(r"\[QUAMEL\] AppEntry: profile name sync skipped: " + reason, timeout=BOOT_TIMEOUT)
    client.stop()


def test_a_backend_that_is_down_still_lets_the_client_start(launch):
    client = launch(env={"QUAMEL_API_BASE": "http://127.0.0.1:9"})
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    client.wait_for_log(r"profile name sync skipped: \S", timeout=BOOT_TIMEOUT)
    client.stop()


def test_a_slow_backend_neither_holds_up_the_start_nor_the_exit(launch, standin):
    standin.fault(delay=60)
    client = launch()
    client.wait_for_log(r"\[Scene\] loaded Home", timeout=BOOT_TIMEOUT)
    client.stop()


def test_a_crash_file_of_the_last_run_is_uploaded_and_removed(launch, standin, tmp_path):
    data_home = tmp_path / "crashed"
    crashes = data_home / "quamel" / "crashes"
    crashes.mkdir(parents=True)
    crash = crashes / f"crash-20261201120000-{uuid.uuid4().hex}.json"
    crash.write_text('{"version":"0.1.0","fingerprint":"57ac2454","sample_index":1,"message":"abc"}')

    client = launch(data_home=data_home)
    wait_until(lambda: any(item["report"].get("fingerprint") == "57ac2454" for item in standin.crashes()),
               BOOT_TIMEOUT, "the crash upload")
    wait_until(lambda: not crash.exists(), BOOT_TIMEOUT, "the uploaded crash file to be removed")
    client.stop()
