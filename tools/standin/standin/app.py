"""Puts the backend, the signaling service, the host PC and the control surface together into one aiohttp
application.

The middlewares, outermost first: the request journal; JSON error bodies for every refusal; the fault switch;
and the caller check, which reads the anonymous-id header and counts the call towards the caller's presence.
"""

from __future__ import annotations

import sys
import traceback
from pathlib import Path

from aiohttp import web

from . import backend, control, signaling
from .host import HostPC
from .inbox import Inbox
from .store import ApiError, Backend, has_control_characters
from .switches import Switches

MAX_BODY_BYTES = 8 * 1024 * 1024
MAX_ANON_ID_LENGTH = 128
CONTROL_PREFIX = "/_standin/"
# The crash uploader posts from the client's start-up without the anonymous-id header.
PATHS_WITHOUT_CALLER = ("/api/crashes",)


def error_reply(status: int, code: str, message: str) -> web.Response:
    return web.json_response({"error": code, "message": message}, status=status)


@web.middleware
async def journal(request: web.Request, handler) -> web.StreamResponse:
    response = await handler(request)
    if not request.path.startswith(CONTROL_PREFIX):
        anon_id = request.headers.get(backend.ANON_HEADER, "").strip()
        request.app["inbox"].record_request(request.method, request.path, anon_id, response.status)
    return response


@web.middleware
async def json_errors(request: web.Request, handler) -> web.StreamResponse:
    try:
        return await handler(request)
    except ApiError as error:
        return error_reply(error.status, error.code, error.message)
    except web.HTTPException as error:
        if error.status < 400:
            raise
        return error_reply(error.status, "http." + str(error.status), error.reason)
    except Exception as error:  # a fault of the stand-in itself: answer, and say what went wrong
        traceback.print_exc(file=sys.stderr)
        return error_reply(500, "standin.bug", f"{type(error).__name__}: {error}")


@web.middleware
async def faults(request: web.Request, handler) -> web.StreamResponse:
    fault = request.app["switches"].fault
    if fault is not None and fault.covers(request.path):
        reply = await fault.reply()
        if reply is not None:
            return reply
    return await handler(request)


def valid_anon_id(value: str) -> bool:
    return 0 < len(value) <= MAX_ANON_ID_LENGTH and not has_control_characters(value)


@web.middleware
async def callers(request: web.Request, handler) -> web.StreamResponse:
    anon_id = request.headers.get(backend.ANON_HEADER, "").strip()
    if not request.path.startswith("/api/"):
        request["anon_id"] = ""
    elif request.path in PATHS_WITHOUT_CALLER:
        request["anon_id"] = anon_id if valid_anon_id(anon_id) else ""
    elif not valid_anon_id(anon_id):
        raise ApiError(401, "auth.anon_missing", f"the {backend.ANON_HEADER} header is missing or malformed")
    else:
        request["anon_id"] = anon_id
        request.app["backend"].touch(anon_id)
    return await handler(request)


def make_app(
    store: Backend | None = None,
    inbox: Inbox | None = None,
    worlds: Path | None = None,
    video_codec: str = "vp8",
    avatars: list[Path] | tuple[Path, ...] = (),
    guests: list[str] | tuple[str, ...] = (),
) -> web.Application:
    """The backend, the signaling service and the host PC in one application; `worlds` is the host's folder of
    world archives, `video_codec` the desktop's codec until a test switches it, `avatars` the folders whose VRM
    files start the avatar pool and `guests` the names of the guests seated in the hosted room from the start."""
    app = web.Application(middlewares=[journal, json_errors, faults, callers], client_max_size=MAX_BODY_BYTES)
    app["backend"] = store = store or Backend()
    app["inbox"] = inbox or Inbox()
    app["switches"] = Switches()
    app["host"] = host = HostPC(store, worlds, video_codec, avatars, guests)
    store.host_online = lambda: host.online
    app.add_routes(backend.routes)
    app.add_routes(signaling.routes)
    app.add_routes(control.routes)
    app.on_startup.append(seat_guests)
    app.on_shutdown.append(shut_host_down)
    return app


async def seat_guests(app: web.Application) -> None:
    app["host"].seat_start_guests()


async def shut_host_down(app: web.Application) -> None:
    await app["host"].shutdown()
