"""What clients sent for people to read: forwarded log lines, crash reports, start-up beacons, and a journal
of every request. Tests read it through the control surface; the backend itself never looks at it.

Each list is bounded so that a chatty client cannot grow the process without limit; the oldest entries go first.
"""

from __future__ import annotations

import time
from collections import deque
from typing import Callable

from .store import timestamp

MAX_LOG_LINES_PER_USER = 50_000
MAX_REPORTS = 1_000
MAX_JOURNAL_ENTRIES = 20_000


class Inbox:
    def __init__(self, clock: Callable[[], float] = time.time):
        self._clock = clock
        self.reset()

    def reset(self) -> None:
        self.logs: dict[str, deque[str]] = {}
        self.crashes: deque[dict] = deque(maxlen=MAX_REPORTS)
        self.beacons: deque[dict] = deque(maxlen=MAX_REPORTS)
        self.journal: deque[dict] = deque(maxlen=MAX_JOURNAL_ENTRIES)

    def add_log_lines(self, anon_id: str, lines: list[str]) -> None:
        kept = self.logs.setdefault(anon_id, deque(maxlen=MAX_LOG_LINES_PER_USER))
        kept.extend(lines)

    def add_crash(self, anon_id: str, report: dict) -> None:
        self.crashes.append({"received_at": timestamp(self._clock()), "anon_id": anon_id, "report": report})

    def add_beacon(self, anon_id: str, beacon: dict) -> None:
        self.beacons.append({"received_at": timestamp(self._clock()), "anon_id": anon_id, "beacon": beacon})

    def record_request(self, method: str, path: str, anon_id: str, status: int) -> None:
        self.journal.append({"method": method, "path": path, "anon_id": anon_id, "status": status})
