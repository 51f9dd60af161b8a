import pytest

from standin_client import Caller, call, run_async, standin, users

CALLER_ENDPOINTS = [
    ("GET", "/api/friends"),
    ("GET", "/api/me/profile"),
    ("POST", "/api/rooms/join"),
    ("POST", "/api/debug/logs"),
    ("POST", "/api/health/quest"),
    ("DELETE", "/api/blocks/someone"),
]


@pytest.mark.parametrize("header", [None, "", "   ", "x" * 129, "tab\tinside"])
@pytest.mark.parametrize("method, path", CALLER_ENDPOINTS)
@run_async
async def test_a_call_without_a_usable_anon_id_is_rejected_and_unseen(method, path, header):
    async with standin() as client:
        headers = {} if header is None else {"X-QUAMEL-Anon-Id": header}
        reply = await call(client, method, path, 401, headers=headers, data="{}")
        assert reply["error"] == "auth.anon_missing" and reply["message"]
        assert (await call(client, "GET", "/_standin/state"))["users"] == []


BAD_BODIES = [
    ("POST", "/api/me/profile", "{bad"),
    ("POST", "/api/me/profile", "[1, 2]"),
    ("POST", "/api/me/profile", b"\xff\xfe"),
    ("POST", "/api/me/profile", '{"display_name": 5}'),
    ("POST", "/api/me/profile", '{"display_name": "   "}'),
    ("POST", "/api/me/profile", '{"display_name": "a\\tb"}'),
    ("POST", "/api/me/profile", '{"display_name": "' + "x" * 33 + '"}'),
    ("POST", "/api/me/profile", '{"display_name": "' + "\U0001f600" * 16 + 'x"}'),  # 33 UTF-16 units
    ("POST", "/api/friends/request", "not json"),
    ("POST", "/api/friends/presence/batch", '{"user_ids": "bob"}'),
    ("POST", "/api/friends/presence/batch", '{"user_ids": [1]}'),
    ("POST", "/api/rooms/join", "{}"),
    ("POST", "/api/rooms/join", '{"room_code": "123456", "device_kind": "quest:pc"}'),
    ("POST", "/api/health/quest", ""),
    ("POST", "/api/crashes", "crash-0001 truncated {"),
]


@pytest.mark.parametrize("method, path, body", BAD_BODIES)
@run_async
async def test_a_malformed_body_gets_400_with_a_json_error(method, path, body):
    async with standin() as client:
        reply = await Caller(client, "ann").call(method, path, 400, data=body)
        assert set(reply) == {"error", "message"}


@run_async
async def test_profile_name_is_stored_trimmed_and_read_back():
    async with standin() as client:
        ann = Caller(client, "ann")
        assert await ann.call("GET", "/api/me/profile") == {"id": "ann", "display_name": ""}
        longest = "\U0001f600" * 16  # 32 UTF-16 units, the client's own limit
        assert (await ann.call("POST", "/api/me/profile", json={"display_name": "  Zoë "}))["display_name"] == "Zoë"
        await ann.call("POST", "/api/me/profile", json={"display_name": longest})
        assert await ann.call("GET", "/api/me/profile") == {"id": "ann", "display_name": longest}


@run_async
async def test_join_ticket_names_the_first_joiner_as_host():
    async with standin() as client:
        ann, bob = Caller(client, "ann"), Caller(client, "bob")
        request = {"room_code": "123456", "device_kind": "quest", "device_serial": "anon", "display_name": "Ann"}
        first = await ann.call("POST", "/api/rooms/join", json={**request, "anon_user_id": "ann"})
        token = first.pop("signal_token")
        assert first == {
            "signaling_url": f"ws://127.0.0.1:{client.port}/signal",
            "ice_servers": [],
            "room_code": "123456",
            "peer_id": "anon-ann:quest",
            "host_online": True,
            "host_user_id": "ann",
            "world_id": "",
        }
        second = await bob.call("POST", "/api/rooms/join", json={"room_code": " 123456 "})
        assert second["host_user_id"] == "ann" and second["peer_id"] == "anon-bob:quest"
        assert len(token) >= 32 and second["signal_token"] not in ("", token)

        await bob.call("POST", "/api/rooms/join", 404, json={"room_code": "654321"})
        await bob.call("POST", "/api/rooms/join", 403, json={**request, "anon_user_id": "ann"})


@run_async
async def test_join_names_a_user_without_a_profile_name_only():
    async with standin() as client:
        ann, bob = await users(client, "Ann", "Bob")
        quiet = Caller(client, "quiet")
        for caller in (ann, quiet):
            await caller.call("POST", "/api/rooms/join", json={"room_code": "123456", "display_name": " Joiner\x07 "})
        assert (await ann.call("GET", "/api/me/profile"))["display_name"] == "Ann"
        assert (await quiet.call("GET", "/api/me/profile"))["display_name"] == "Joiner"


@run_async
async def test_forwarded_logs_crashes_and_beacons_reach_the_control_surface():
    async with standin() as client:
        ann, bob = Caller(client, "ann"), Caller(client, "bob")
        await ann.call("POST", "/api/debug/logs", data="08:00:00.000 I [Scene] loaded Home\nmulti\nline\n")
        await bob.call("POST", "/api/debug/logs", data="08:00:01.000 W careful\n")
        await ann.call("POST", "/api/debug/logs", data="08:00:03.000 I [Beacon] ✓\n".encode())

        ann_lines = ["08:00:00.000 I [Scene] loaded Home", "multi", "line", "08:00:03.000 I [Beacon] ✓"]
        everything = await call(client, "GET", "/_standin/logs")
        assert everything["by_anon_id"] == {"ann": ann_lines, "bob": ["08:00:01.000 W careful"]}
        assert (await call(client, "GET", "/_standin/logs?anon_id=bob"))["by_anon_id"] == {
            "bob": ["08:00:01.000 W careful"]
        }
        assert (await call(client, "GET", "/_standin/logs?anon_id=nobody"))["by_anon_id"] == {}

        report = {"version": "0.1.0", "fingerprint": "57ac2454", "sample_index": 1, "message": "abc"}
        await call(client, "POST", "/api/crashes", 201, json=report)  # the uploader sends no anonymous id
        [crash] = (await call(client, "GET", "/_standin/crashes"))["items"]
        assert crash["report"] == report and crash["anon_id"] == "" and crash["received_at"]

        await ann.call("POST", "/api/health/quest", json={"scene": "Home", "head_tracking": True})
        [beacon] = (await call(client, "GET", "/_standin/beacons"))["items"]
        assert beacon["anon_id"] == "ann" and beacon["beacon"]["scene"] == "Home"


@run_async
async def test_update_manifest_offers_nothing_until_replaced():
    async with standin() as client:
        manifest = await call(client, "GET", "/download/quamel-version.json")
        assert manifest["version_code"] == 1 and manifest["min_required_code"] == 0
        assert manifest["apk_url"] == str(client.make_url("/download/quamel.apk"))

        newer = {"version_code": 42, "version_name": "1.2", "apk_url": "http://127.0.0.1:1/q.apk", "sha256": "AB "}
        await call(client, "POST", "/_standin/manifest", json=newer)
        assert await call(client, "GET", "/download/quamel-version.json") == newer
