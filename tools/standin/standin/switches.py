"""What a test has switched on: a fault, an update manifest of its own, and a package to download.

A fault makes the backend misbehave: every covered path answers late, with another status, or with a body
of the test's choosing (garbage, or nothing at all). The three combine: a delay comes first, then the given
`body` as plain text (with `status`, or 200 without) or, with only a `status`, a JSON error body. A fault
with only a delay answers as usual, late.
"""

from __future__ import annotations

import asyncio
import hashlib
from dataclasses import asdict, dataclass

from aiohttp import web

from .store import ApiError

MAX_DELAY_SECONDS = 120.0
FAULT_KEYS = {"status", "body", "delay", "path_prefix"}
BODYLESS_STATUSES = (204, 304)


@dataclass(frozen=True)
class Fault:
    status: int | None = None
    body: str | None = None
    delay: float = 0.0
    path_prefix: str = "/api/"

    @staticmethod
    def from_json(body: dict) -> "Fault":
        unknown = set(body) - FAULT_KEYS
        if unknown:
            raise ApiError(400, "fault.bad_field", f"unknown keys: {', '.join(sorted(unknown))}")
        status = body.get("status")
        if status is not None and (type(status) is not int or not 200 <= status <= 599):
            raise ApiError(400, "fault.bad_field", "'status' must be an integer from 200 to 599")
        text = body.get("body")
        if text is not None and not isinstance(text, str):
            raise ApiError(400, "fault.bad_field", "'body' must be a string")
        delay = body.get("delay", 0.0)
        if type(delay) not in (int, float) or not 0 <= delay <= MAX_DELAY_SECONDS:
            raise ApiError(400, "fault.bad_field", f"'delay' must be 0 to {MAX_DELAY_SECONDS:g} seconds")
        prefix = body.get("path_prefix", "/api/")
        if not isinstance(prefix, str) or not prefix.startswith("/") or prefix.startswith("/_standin"):
            raise ApiError(400, "fault.bad_field", "'path_prefix' must start with '/' and not be the control surface")
        if status is None and text is None and delay == 0:
            raise ApiError(400, "fault.empty", "give 'status', 'body' or 'delay'")
        return Fault(status, text, float(delay), prefix)

    def covers(self, path: str) -> bool:
        return path.startswith(self.path_prefix)

    def to_json(self) -> dict:
        return asdict(self)

    async def reply(self) -> web.Response | None:
        """The faulty answer, or None when the request should go on, after the delay, as usual."""
        if self.delay:
            await asyncio.sleep(self.delay)
        if self.status in BODYLESS_STATUSES:
            return web.Response(status=self.status)
        if self.body is not None:
            return web.Response(status=self.status or 200, text=self.body, content_type="text/plain")
        if self.status is not None:
            return web.json_response(
                {"error": "standin.fault", "message": f"fault switched on: status {self.status}"}, status=self.status
            )
        return None


@dataclass(frozen=True)
class Package:
    """The bytes served as the update package. With `cut_after`, the download announces the whole length but
    the connection drops once that many bytes have gone out, as a download cut off on its way would."""

    data: bytes
    cut_after: int | None = None

    @staticmethod
    def from_upload(data: bytes, cut_after: str | None) -> "Package":
        if cut_after is None:
            return Package(data)
        if not cut_after.isdigit() or int(cut_after) >= max(len(data), 1):
            raise ApiError(400, "package.bad_cut", "'cut_after' must be a byte count below the package's size")
        return Package(data, int(cut_after))

    def to_json(self) -> dict:
        return {"size": len(self.data), "sha256": hashlib.sha256(self.data).hexdigest(), "cut_after": self.cut_after}


@dataclass
class Switches:
    fault: Fault | None = None
    manifest: dict | None = None  # None serves the default manifest
    package: Package | None = None  # None answers the package download with 404

    def reset(self) -> None:
        self.fault = None
        self.manifest = None
        self.package = None
