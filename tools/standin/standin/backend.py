"""The backend's HTTP face: the JSON API under /api, and the update manifest and package under /download.

Every /api request names its caller in the anonymous-id header, except crash uploads, which the client sends
from its start-up with no header at all. The app's middlewares check the header and record the caller in
`request["anon_id"]` before a handler runs (see app.py); handlers here only read bodies and call the store.
"""

from __future__ import annotations

import json
import re

from aiohttp import web

from .inbox import Inbox
from .store import ApiError, Backend

ANON_HEADER = "X-QUAMEL-Anon-Id"
MAX_PRESENCE_IDS = 500
DEVICE_KIND = re.compile(r"[A-Za-z0-9_-]{1,32}")

routes = web.RouteTableDef()


def store_of(request: web.Request) -> Backend:
    return request.app["backend"]


def inbox_of(request: web.Request) -> Inbox:
    return request.app["inbox"]


async def read_object(request: web.Request) -> dict:
    """The body as a JSON object; anything else is the caller's mistake."""
    raw = await request.read()
    try:
        body = json.loads(raw.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        raise ApiError(400, "request.bad_json", f"the body is not JSON: {error}") from None
    if not isinstance(body, dict):
        raise ApiError(400, "request.bad_json", "the body must be a JSON object")
    return body


def text_field(body: dict, key: str, required: bool = False) -> str:
    """A string member; absent and null read as "", which a required member may not be."""
    value = body.get(key)
    if value is None:
        value = ""
    if not isinstance(value, str):
        raise ApiError(400, "request.bad_field", f"'{key}' must be a string")
    if required and not value.strip():
        raise ApiError(400, "request.missing_field", f"'{key}' is required")
    return value


def status_reply(status: str, code: int = 200) -> web.Response:
    return web.json_response({"status": status}, status=code)


# Rooms


@routes.post("/api/rooms/join")
async def join_room(request: web.Request) -> web.Response:
    body = await read_object(request)
    room_code = text_field(body, "room_code", required=True).strip()
    device_kind = text_field(body, "device_kind") or "quest"
    if not DEVICE_KIND.fullmatch(device_kind):
        raise ApiError(400, "request.bad_field", "'device_kind' must be a short word")
    named_user = text_field(body, "anon_user_id")
    if named_user and named_user != request["anon_id"]:
        raise ApiError(403, "auth.user_mismatch", "'anon_user_id' is not the caller")
    ticket = store_of(request).join(
        request["anon_id"], room_code, device_kind, text_field(body, "display_name"), signaling_url(request)
    )
    return web.json_response(ticket)


def signaling_url(request: web.Request) -> str:
    """The signaling service beside this backend, named by the address the request came in on, never by what the
    request says its host is."""
    host, port = request.transport.get_extra_info("sockname")[:2]
    return f"ws://[{host}]:{port}/signal" if ":" in host else f"ws://{host}:{port}/signal"


# Friends and presence


@routes.get("/api/friends")
async def list_friends(request: web.Request) -> web.Response:
    items = store_of(request).friends(request["anon_id"])
    return web.json_response({"items": items, "count": len(items)})


@routes.get("/api/friends/requests/pending")
async def list_pending(request: web.Request) -> web.Response:
    items = store_of(request).pending(request["anon_id"])
    return web.json_response({"items": items, "count": len(items)})


@routes.post("/api/friends/request")
async def send_friend_request(request: web.Request) -> web.Response:
    body = await read_object(request)
    target = text_field(body, "target_user_id", required=True)
    outcome = store_of(request).request_friend(request["anon_id"], target, text_field(body, "target_display_name"))
    return status_reply(outcome, 201 if outcome == "requested" else 200)


@routes.post("/api/friends/{user_id}/accept")
async def accept_request(request: web.Request) -> web.Response:
    store_of(request).accept(request["anon_id"], request.match_info["user_id"])
    return status_reply("accepted")


@routes.delete("/api/friends/{user_id}/request")
async def drop_request(request: web.Request) -> web.Response:
    store_of(request).drop_request(request["anon_id"], request.match_info["user_id"])
    return status_reply("removed")


@routes.delete("/api/friends/{user_id}")
async def unfriend(request: web.Request) -> web.Response:
    store_of(request).unfriend(request["anon_id"], request.match_info["user_id"])
    return status_reply("removed")


@routes.post("/api/friends/presence/batch")
async def presence_batch(request: web.Request) -> web.Response:
    body = await read_object(request)
    user_ids = body.get("user_ids") or []
    if not isinstance(user_ids, list) or not all(isinstance(user_id, str) for user_id in user_ids):
        raise ApiError(400, "request.bad_field", "'user_ids' must be a list of strings")
    if len(user_ids) > MAX_PRESENCE_IDS:
        raise ApiError(400, "request.bad_field", f"at most {MAX_PRESENCE_IDS} ids at a time")
    return web.json_response({"items": store_of(request).presence_of(request["anon_id"], user_ids)})


# Blocks


@routes.post("/api/blocks/{user_id}")
async def block(request: web.Request) -> web.Response:
    store_of(request).block(request["anon_id"], request.match_info["user_id"])
    return status_reply("blocked")


@routes.delete("/api/blocks/{user_id}")
async def unblock(request: web.Request) -> web.Response:
    store_of(request).unblock(request["anon_id"], request.match_info["user_id"])
    return status_reply("unblocked")


# Profile


@routes.get("/api/me/profile")
async def get_profile(request: web.Request) -> web.Response:
    return web.json_response(store_of(request).profile(request["anon_id"]))


@routes.post("/api/me/profile")
async def set_profile(request: web.Request) -> web.Response:
    body = await read_object(request)
    name = text_field(body, "display_name", required=True)
    return web.json_response(store_of(request).set_display_name(request["anon_id"], name))


# Diagnostics


@routes.post("/api/debug/logs")
async def forwarded_logs(request: web.Request) -> web.Response:
    text = (await request.read()).decode("utf-8", errors="replace")
    lines = text.split("\n")
    if lines[-1] == "":
        lines.pop()  # every line ends with a line feed, the last one too
    inbox_of(request).add_log_lines(request["anon_id"], lines)
    return web.json_response({"accepted": len(lines)})


@routes.post("/api/crashes")
async def crash_upload(request: web.Request) -> web.Response:
    # A report that is not a JSON object never will be; the 400 tells the client to drop its file.
    report = await read_object(request)
    inbox_of(request).add_crash(request["anon_id"], report)
    return status_reply("stored", 201)


@routes.post("/api/health/quest")
async def startup_beacon(request: web.Request) -> web.Response:
    inbox_of(request).add_beacon(request["anon_id"], await read_object(request))
    return status_reply("stored")


# Updates


def default_manifest(origin: str) -> dict:
    """Version 1 with nothing required: every installed build is the latest, so no update is offered."""
    return {
        "version_code": 1,
        "version_name": "0.1.0",
        "apk_url": origin + "/download/quamel.apk",
        "sha256": "",
        "release_notes": "",
        "min_required_code": 0,
    }


@routes.get("/download/quamel-version.json")
async def version_manifest(request: web.Request) -> web.Response:
    manifest = request.app["switches"].manifest or default_manifest(str(request.url.origin()))
    return web.json_response(manifest)


PACKAGE_TYPE = "application/vnd.android.package-archive"


@routes.get("/download/quamel.apk")
async def update_package(request: web.Request) -> web.StreamResponse:
    package = request.app["switches"].package
    if package is None:
        raise ApiError(404, "download.none", "no package is being served")
    response = web.StreamResponse(headers={"Content-Type": PACKAGE_TYPE, "Content-Length": str(len(package.data))})
    await response.prepare(request)
    if package.cut_after is None:
        await response.write(package.data)
        await response.write_eof()
        return response
    await response.write(package.data[: package.cut_after])
    # The rest never comes: the connection goes, and the client is left with a short body.
    request.transport.close()
    return response
