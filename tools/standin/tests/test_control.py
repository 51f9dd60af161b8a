import time

import pytest

from standin_client import Caller, call, run_async, standin


@run_async
async def test_fault_status_answers_every_api_path_until_cleared():
    async with standin() as client:
        ann = Caller(client, "ann")
        await call(client, "POST", "/_standin/fault", json={"status": 503})

        reply = await ann.call("GET", "/api/friends", 503)
        assert reply["error"] == "standin.fault"
        await call(client, "POST", "/api/crashes", 503, data="{}")
        await ann.call("GET", "/download/quamel-version.json")  # outside the default prefix
        assert (await call(client, "GET", "/_standin/fault"))["fault"]["status"] == 503

        await call(client, "DELETE", "/_standin/fault")
        await ann.call("GET", "/api/friends")


@pytest.mark.parametrize(
    "fault, status, text",
    [
        ({"body": "<html>oops"}, 200, "<html>oops"),
        ({"status": 502, "body": "Bad gateway"}, 502, "Bad gateway"),
        ({"status": 200, "body": ""}, 200, ""),
        ({"status": 204}, 204, ""),
    ],
)
@run_async
async def test_fault_body_replaces_the_reply(fault, status, text):
    async with standin() as client:
        await call(client, "POST", "/_standin/fault", json=fault)
        assert await Caller(client, "ann").call("GET", "/api/me/profile", status) == text


@run_async
async def test_fault_delay_answers_normally_but_late():
    async with standin() as client:
        await call(client, "POST", "/_standin/fault", json={"delay": 0.3})
        started = time.monotonic()
        profile = await Caller(client, "ann").call("GET", "/api/me/profile")
        assert time.monotonic() - started >= 0.3 and profile["id"] == "ann"


@run_async
async def test_fault_path_prefix_narrows_the_fault():
    async with standin() as client:
        ann = Caller(client, "ann")
        await call(client, "POST", "/_standin/fault", json={"status": 500, "path_prefix": "/api/friends"})
        await ann.call("GET", "/api/friends/requests/pending", 500)
        await ann.call("GET", "/api/me/profile")


@pytest.mark.parametrize(
    "fault",
    [{}, {"status": 99}, {"status": "500"}, {"delay": -1}, {"body": 3}, {"path_prefix": "/_standin/"}, {"colour": 1}],
)
@run_async
async def test_an_unclear_fault_is_refused(fault):
    async with standin() as client:
        reply = await call(client, "POST", "/_standin/fault", 400, json=fault)
        assert reply["error"].startswith("fault.")
        assert (await call(client, "GET", "/_standin/fault"))["fault"] is None


@run_async
async def test_reset_forgets_users_messages_and_switches():
    async with standin() as client:
        ann = Caller(client, "ann")
        await ann.call("POST", "/api/rooms/join", json={"room_code": "123456"})
        await ann.call("POST", "/api/debug/logs", data="a line\n")
        await call(client, "POST", "/_standin/manifest", json={"version_code": 9})
        await call(client, "POST", "/_standin/fault", json={"status": 500})

        await call(client, "POST", "/_standin/reset")
        state = await call(client, "GET", "/_standin/state")
        assert state["users"] == [] and state["fault"] is None and state["manifest"] is None
        assert state["rooms"] == [{"code": "123456", "host_user_id": "", "world_id": ""}]
        assert (await call(client, "GET", "/_standin/logs"))["by_anon_id"] == {}
        assert (await call(client, "GET", "/_standin/requests"))["items"] == []


@run_async
async def test_request_journal_records_every_outside_call_with_its_answer():
    async with standin() as client:
        ann = Caller(client, "ann")
        await ann.call("GET", "/api/friends")
        await call(client, "GET", "/api/friends", 401)
        await call(client, "POST", "/_standin/fault", json={"status": 500})
        await ann.call("POST", "/api/rooms/join", 500, json={"room_code": "123456"})

        journal = (await call(client, "GET", "/_standin/requests"))["items"]
        assert journal == [
            {"method": "GET", "path": "/api/friends", "anon_id": "ann", "status": 200},
            {"method": "GET", "path": "/api/friends", "anon_id": "", "status": 401},
            {"method": "POST", "path": "/api/rooms/join", "anon_id": "ann", "status": 500},
        ]
