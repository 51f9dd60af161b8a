"""Drives an in-process stand-in through aiohttp's test client, one `Caller` per user.

pytest-aiohttp is not assumed: a test is a coroutine wrapped by `run_async`, which runs it with asyncio.run.
"""

from __future__ import annotations

import asyncio
import contextlib
import functools
import json as jsonlib
from pathlib import Path

from aiohttp.test_utils import TestClient, TestServer

from standin.app import make_app
from standin.backend import ANON_HEADER
from standin.inbox import Inbox
from standin.store import Backend


class FakeClock:
    def __init__(self, now: float = 1_800_000_000.0):
        self.now = now

    def __call__(self) -> float:
        return self.now

    def advance(self, seconds: float) -> None:
        self.now += seconds


def run_async(test):
    @functools.wraps(test)
    def wrapper(*args, **kwargs):
        return asyncio.run(test(*args, **kwargs))

    return wrapper


@contextlib.asynccontextmanager
async def standin(
    clock: FakeClock | None = None, worlds: Path | None = None, room_codes: tuple[str, ...] = ("123456",)
):
    clock = clock or FakeClock()
    app = make_app(Backend(clock=clock, room_codes=room_codes), Inbox(clock), worlds=worlds)
    async with TestClient(TestServer(app)) as client:
        yield client


async def call(client: TestClient, method: str, path: str, expect: int = 200, headers=None, **kwargs):
    """One request that must answer `expect`; returns the parsed JSON, or the text of any other reply."""
    response = await client.request(method, path, headers=headers or {}, **kwargs)
    text = await response.text()
    assert response.status == expect, f"{method} {path} answered {response.status}: {text}"
    return jsonlib.loads(text) if response.content_type == "application/json" else text


class Caller:
    """One user of the backend: every request carries its anonymous id."""

    def __init__(self, client: TestClient, anon_id: str):
        self.client = client
        self.id = anon_id

    async def call(self, method: str, path: str, expect: int = 200, **kwargs):
        return await call(self.client, method, path, expect, headers={ANON_HEADER: self.id}, **kwargs)

    async def hello(self, name: str = "") -> None:
        """Makes the user known to the backend, with a profile name when one is given."""
        if name:
            await self.call("POST", "/api/me/profile", json={"display_name": name})
        else:
            await self.call("GET", "/api/me/profile")

    async def friends(self) -> list[dict]:
        return (await self.call("GET", "/api/friends"))["items"]

    async def pending(self) -> list[dict]:
        return (await self.call("GET", "/api/friends/requests/pending"))["items"]

    async def request_friend(self, other: "Caller", expect: int = 201):
        return await self.call("POST", "/api/friends/request", expect, json={"target_user_id": other.id})


async def users(client: TestClient, *names: str) -> list[Caller]:
    """Known users whose ids are their names in lower case and whose display names are the names."""
    callers = [Caller(client, name.lower()) for name in names]
    for caller, name in zip(callers, names):
        await caller.hello(name)
    return callers
