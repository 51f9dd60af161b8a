"""Drives the real client executable against the stand-in backend, for the end-to-end tests.

`StandIn` runs tools/standin on a free loopback port and reads what clients sent it. `Launcher` starts client
processes with a fresh data directory and the stand-in as their backend, and `ClientProcess` follows one of
them through its standard output, where every log entry is one line. `DebugChannel` speaks the client's
file-based command channel. Every wait here is for a condition, with a generous time limit; none sleeps for
a fixed time in the hope that something has happened.
"""

from __future__ import annotations

import json
import os
import re
import shutil
import signal
import subprocess
import threading
import time
import urllib.error
import urllib.parse
import urllib.request
import uuid
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Iterable

import pytest

REPO = Path(__file__).resolve().parents[2]
STANDIN_ENTRY = REPO / "tools" / "standin" / "standin.py"
PYTHON = "/usr/bin/python3"  # Debian's, which sees Debian's aiohttp

DEFAULT_TIMEOUT = 30.0
POLL_INTERVAL = 0.05
STANDIN_START_TIMEOUT = 20.0
STANDIN_STOP_TIMEOUT = 5.0
STACK_DUMP_SECONDS = 30
STACK_DUMP_CHARS = 20000
CLIENT_EXIT_SECONDS = 2.0  # SIGINT ends the client, in order, within this
OUTPUT_TAIL_LINES = 40

ANON_HEADER = "X-QUAMEL-Anon-Id"
CMD_FILE = "quamel-debug-cmd.txt"
RESULT_FILE = "quamel-debug-result.txt"
# What AddressSanitizer, LeakSanitizer and UBSan print when they find a fault; a client that reports one has failed.
SANITIZER_REPORT = re.compile(r"^==\d+==ERROR: (AddressSanitizer|LeakSanitizer)|: runtime error: ")
IDENTITY_LINE = re.compile(r"\[IdentityProvider\] identity ready: user_id=(\S+)")
RESULT_LINE = re.compile(r"(\d+): (.*)")

# The client honours these; the tests talk to loopback only, directly.
PROXY_VARIABLES = ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY")

# A user id the client is given, so that a test knows it before the client logs it.
FRESH_USER_ID = object()


def wait_until(condition: Callable[[], object], timeout: float, what: str):
    """Polls `condition` until it returns something truthy and returns that; fails naming `what`."""
    deadline = time.monotonic() + timeout
    while True:
        outcome = condition()
        if outcome:
            return outcome
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout:g} s waiting for {what}")
        time.sleep(POLL_INTERVAL)


def client_executable(environ=os.environ) -> str:
    """The client under test, from QUAMEL_EXE; the system tests skip when it is not set."""
    exe = environ.get("QUAMEL_EXE", "")
    if not exe:
        pytest.skip("QUAMEL_EXE is not set: point it at a built quamel executable to run the system tests")
    if not os.access(exe, os.X_OK):
        pytest.fail(f"QUAMEL_EXE={exe} is not an executable file")
    return exe


def built_worlds(environ=os.environ) -> Path | None:
    """The worlds that the build wrote beside the client under test, which the stand-in's host serves by default."""
    exe = environ.get("QUAMEL_EXE", "")
    folder = Path(exe).parent / "standin-worlds" if exe else None
    return folder if folder is not None and folder.is_dir() else None


# The stand-in


class StandIn:
    """A running stand-in backend, stopped by its pid."""

    _direct = urllib.request.build_opener(urllib.request.ProxyHandler({}))

    def __init__(self, process: subprocess.Popen, url: str, stderr_path: Path):
        self.process = process
        self.url = url
        self._stderr_path = stderr_path

    @classmethod
    def start(cls, work_dir: Path, extra_args: Iterable[str] = ()) -> "StandIn":
        extra_args = list(extra_args)
        generated = built_worlds()
        if "--worlds" not in extra_args and generated is not None:
            extra_args += ["--worlds", str(generated)]
        stderr_path = work_dir / "standin-stderr.log"
        with open(stderr_path, "wb") as stderr:
            process = subprocess.Popen(
                [PYTHON, str(STANDIN_ENTRY), "--host", "127.0.0.1", "--port", "0", *extra_args],
                stdin=subprocess.DEVNULL,
                stdout=subprocess.PIPE,
                stderr=stderr,
                text=True,
                start_new_session=True,
            )
        first_line: list[str] = []
        reader = threading.Thread(target=lambda: first_line.append(process.stdout.readline()), daemon=True)
        reader.start()
        reader.join(STANDIN_START_TIMEOUT)
        match = re.fullmatch(r"standin listening on (http://127\.0\.0\.1:\d+)\n", first_line[0] if first_line else "")
        if not match:
            process.kill()
            process.wait()
            raise AssertionError(f"stand-in did not start: {first_line!r}\n{stderr_path.read_text()}")
        # Nothing more is printed, but keep the pipe drained all the same.
        threading.Thread(target=process.stdout.read, daemon=True).start()
        return cls(process, match.group(1), stderr_path)

    @property
    def pid(self) -> int:
        return self.process.pid

    def stop(self) -> None:
        if self.process.poll() is None:
            os.kill(self.pid, signal.SIGTERM)
        try:
            code = self.process.wait(STANDIN_STOP_TIMEOUT)
        except subprocess.TimeoutExpired:
            os.kill(self.pid, signal.SIGKILL)
            self.process.wait()
            raise AssertionError("stand-in did not stop on SIGTERM") from None
        assert code == 0, f"stand-in exited with {code}:\n{self._stderr_path.read_text()}"

    def call(self, method: str, path: str, body: object = None, anon_id: str = "", expect: int = 200):
        """One request; returns the JSON reply, or its text when it is not JSON."""
        data = None if body is None else (body.encode() if isinstance(body, str) else json.dumps(body).encode())
        request = urllib.request.Request(self.url + path, data=data, method=method)
        if isinstance(body, (dict, list)):
            request.add_header("Content-Type", "application/json")
        if anon_id:
            request.add_header(ANON_HEADER, anon_id)
        try:
            with self._direct.open(request, timeout=DEFAULT_TIMEOUT) as reply:
                status, text, kind = reply.status, reply.read().decode(), reply.headers.get_content_type()
        except urllib.error.HTTPError as error:
            status, text, kind = error.code, error.read().decode(), error.headers.get_content_type()
        assert status == expect, f"{method} {path} answered {status}: {text}"
        return json.loads(text) if kind == "application/json" else text

    def state(self) -> dict:
        return self.call("GET", "/_standin/state")

    def logs(self, anon_id: str) -> list[str]:
        return self.call("GET", f"/_standin/logs?anon_id={urllib.parse.quote(anon_id)}")["by_anon_id"].get(anon_id, [])

    def crashes(self) -> list[dict]:
        return self.call("GET", "/_standin/crashes")["items"]

    def beacons(self) -> list[dict]:
        return self.call("GET", "/_standin/beacons")["items"]

    def requests(self) -> list[dict]:
        return self.call("GET", "/_standin/requests")["items"]

    def fault(self, **fault) -> None:
        """status=N, body="text", delay=seconds, path_prefix="/api/..." in any combination."""
        self.call("POST", "/_standin/fault", fault)

    def clear_fault(self) -> None:
        self.call("DELETE", "/_standin/fault")

    def reset(self) -> None:
        self.call("POST", "/_standin/reset")

    def wait_for_logs(self, anon_id: str, pattern: str | None = None, timeout: float = DEFAULT_TIMEOUT) -> list[str]:
        """The forwarded lines of one user, once there is any (that matches `pattern`, when given)."""
        regex = re.compile(pattern or "")

        def arrived():
            lines = self.logs(anon_id)
            return lines if any(regex.search(line) for line in lines) else None

        what = f"forwarded log lines of {anon_id}" + (f" matching {pattern}" if pattern else "")
        return wait_until(arrived, timeout, what)


# The client


class ClientProcess:
    """One running client. Its output is read line by line on threads; tests wait for lines to appear."""

    def __init__(self, process: subprocess.Popen, data_dir: Path, instance_dir: Path, forced_user_id: str | None):
        self.process = process
        self.data_dir = data_dir
        self.instance_dir = instance_dir
        self.lines: list[str] = []
        self.stderr_lines: list[str] = []
        self._forced_user_id = forced_user_id
        self._changed = threading.Condition()
        self._stdout_open = True
        self._readers = [
            threading.Thread(target=self._pump, args=(process.stdout, self.lines, True), daemon=True),
            threading.Thread(target=self._pump, args=(process.stderr, self.stderr_lines, False), daemon=True),
        ]
        for reader in self._readers:
            reader.start()

    def _pump(self, stream, sink: list[str], is_stdout: bool) -> None:
        for line in stream:
            with self._changed:
                sink.append(line.rstrip("\n"))
                self._changed.notify_all()
        with self._changed:
            if is_stdout:
                self._stdout_open = False
            self._changed.notify_all()

    @property
    def pid(self) -> int:
        return self.process.pid

    @property
    def anon_id(self) -> str:
        """The user id: the one the client was given, else the one it reports once its identity is ready."""
        if self._forced_user_id:
            return self._forced_user_id
        return self.wait_for_log(IDENTITY_LINE.pattern).group(1)

    def mark(self) -> int:
        """A place in the output, for waiting only for lines that come after it."""
        with self._changed:
            return len(self.lines)

    def wait_for_log(self, pattern: str, timeout: float = DEFAULT_TIMEOUT, since: int = 0) -> re.Match:
        """The first line from `since` on that matches `pattern` (searched, not anchored)."""
        regex = re.compile(pattern)
        deadline = time.monotonic() + timeout
        scanned = since
        with self._changed:
            while True:
                for line in self.lines[scanned:]:
                    match = regex.search(line)
                    if match:
                        return match
                scanned = max(scanned, len(self.lines))
                if not self._stdout_open:
                    code = self.process.wait()
                    raise AssertionError(f"client exited with {code} before logging {pattern!r}\n{self.tail()}")
                remaining = deadline - time.monotonic()
                if remaining <= 0:
                    raise AssertionError(
                        f"timed out after {timeout:g} s waiting for {pattern!r}\n{self.tail()}{self.stacks()}"
                    )
                self._changed.wait(remaining)

    def tail(self, count: int = OUTPUT_TAIL_LINES) -> str:
        with self._changed:
            out, err = self.lines[-count:], self.stderr_lines[-count:]
        return "--- stdout (tail) ---\n" + "\n".join(out) + "\n--- stderr (tail) ---\n" + "\n".join(err)

    def stacks(self) -> str:
        """Every thread's stack of a client that is still running, when gdb is there: what a hang was waiting on."""
        if self.process.poll() is not None or not shutil.which("gdb"):
            return ""
        try:
            dump = subprocess.run(
                ["gdb", "-p", str(self.pid), "-batch", "-nx", "-ex", "thread apply all bt 16"],
                capture_output=True, text=True, timeout=STACK_DUMP_SECONDS,
            )
        except subprocess.TimeoutExpired:
            return "\n--- stacks: gdb did not answer ---"
        return "\n--- stacks ---\n" + dump.stdout[-STACK_DUMP_CHARS:]

    def stop(self, expect_code: int = 0, timeout: float = CLIENT_EXIT_SECONDS) -> int:
        """SIGINT, then the exit code, which must come within `timeout` and equal `expect_code`."""
        if self.process.poll() is None:
            os.kill(self.pid, signal.SIGINT)
        try:
            code = self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            stacks = self.stacks()
            os.kill(self.pid, signal.SIGKILL)
            self.process.wait()
            raise AssertionError(f"client did not exit within {timeout:g} s of SIGINT\n{self.tail()}{stacks}") from None
        for reader in self._readers:
            reader.join(timeout)
        assert code == expect_code, f"client exited with {code}, expected {expect_code}\n{self.tail()}"
        reports = [line for line in self.stderr_lines if SANITIZER_REPORT.search(line)]
        assert not reports, "the client reported faults:\n" + "\n".join(reports) + "\n" + self.tail()
        return code


def client_environment(base: dict, overrides: dict) -> dict:
    """The caller's environment without the client's own variables or proxies, plus `overrides`
    (a value of None removes the variable)."""
    env = {key: value for key, value in base.items() if not key.startswith("QUAMEL_") and key not in PROXY_VARIABLES}
    env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
    for key, value in overrides.items():
        if value is None:
            env.pop(key, None)
        else:
            env[key] = value
    return env


class Launcher:
    """Starts clients against one stand-in, each in a fresh data directory unless told to share one, and at
    the end stops those still running with SIGINT, expecting exit code 0."""

    def __init__(self, exe: str, standin: StandIn, work_dir: Path):
        self._exe = exe
        self._standin = standin
        self._work_dir = work_dir
        self._started: list[ClientProcess] = []

    def __call__(
        self,
        *args: str,
        env: dict | None = None,
        instance: str | None = None,
        user_id=FRESH_USER_ID,
        data_home: Path | None = None,
        display: str = "none",
    ) -> ClientProcess:
        """`user_id` None lets the client choose its own id; `data_home` shared by two clients with different
        `instance` values gives them one data directory and separate instance directories; `display` "" leaves
        the choice of display to the client."""
        if data_home is None:
            data_home = self._work_dir / f"client-{len(self._started)}"
        data_home.mkdir(parents=True, exist_ok=True)
        forced = uuid.uuid4().hex if user_id is FRESH_USER_ID else user_id
        overrides = {"XDG_DATA_HOME": str(data_home), "QUAMEL_API_BASE": self._standin.url}
        if forced:
            overrides["QUAMEL_USER_ID"] = forced
        if instance:
            overrides["QUAMEL_INSTANCE"] = instance
        overrides.update(env or {})

        data_dir = data_home / "quamel"
        process = subprocess.Popen(
            [self._exe, *(["--display", display] if display else []), "--ice-address", "127.0.0.1", *args],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE,
            stderr=subprocess.PIPE,
            text=True,
            encoding="utf-8",
            errors="replace",
            env=client_environment(os.environ, overrides),
            cwd=data_home,
            start_new_session=True,
        )
        client = ClientProcess(process, data_dir, data_dir / f"inst-{instance}" if instance else data_dir, forced)
        self._started.append(client)
        return client

    def close(self) -> None:
        failures = []
        for client in self._started:
            if client.process.returncode is not None:
                continue
            try:
                client.stop()
            except AssertionError as failure:
                failures.append(str(failure))
        assert not failures, "\n\n".join(failures)


# The debug command channel


@dataclass(frozen=True)
class DebugResult:
    frame: int
    text: str


class DebugChannel:
    """Sends one command at a time through the instance directory and reads the result lines it appends."""

    def __init__(self, instance_dir: Path):
        self.cmd_path = instance_dir / CMD_FILE
        self.result_path = instance_dir / RESULT_FILE

    def _results(self, offset: int) -> list[DebugResult]:
        try:
            appended = self.result_path.read_bytes()[offset:]
        except FileNotFoundError:
            return []
        complete = appended[: appended.rfind(b"\n") + 1].decode("utf-8", errors="replace")
        results = []
        for line in complete.splitlines():
            match = RESULT_LINE.fullmatch(line)
            assert match, f"result line not in the form 'FRAME: text': {line!r}"
            results.append(DebugResult(int(match.group(1)), match.group(2)))
        return results

    def send(
        self, command: str, lines: int = 1, until: str | None = None, timeout: float = DEFAULT_TIMEOUT
    ) -> list[DebugResult]:
        """Runs `command` and returns the result lines appended since it was sent: at least `lines` of them,
        and, when `until` is given, up to one whose text matches it (for the verbs that answer later)."""
        wait_until(self.cmd_path.parent.is_dir, timeout, f"the instance directory {self.cmd_path.parent}")
        assert not self.cmd_path.exists(), f"a command is still waiting in {self.cmd_path}"
        offset = self.result_path.stat().st_size if self.result_path.exists() else 0

        # The client may read the file at any moment; a rename makes it appear whole.
        staging = self.cmd_path.with_name(CMD_FILE + ".part")
        staging.write_text(command, encoding="utf-8")
        os.replace(staging, self.cmd_path)
        wait_until(lambda: not self.cmd_path.exists(), timeout, f"the client to take the command {command!r}")

        regex = re.compile(until) if until else None

        def answered():
            results = self._results(offset)
            if len(results) < lines:
                return None
            if regex is None:
                return results
            for index, result in enumerate(results):
                if regex.search(result.text):
                    return results[: max(index + 1, lines)]
            return None

        return wait_until(answered, timeout, f"the result of {command!r}")
