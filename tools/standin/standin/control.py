"""The control surface under /_standin/, for tests: read what the backend and the host PC hold and what clients
sent, make the backend or the host misbehave, replace the update manifest, serve an update package, and start
over.

No header is needed here, and faults never touch these paths.
"""

from __future__ import annotations

import base64
import binascii
import io

from aiohttp import web

from .backend import inbox_of, read_object, store_of
from .host import MODES, VIDEO_CODECS
from .signaling import host_of
from .store import HOSTED_ROOM_CODE, ApiError
from .switches import Fault, Package, Switches

routes = web.RouteTableDef()
FLOOD_MAX_BYTES = 1 << 30
FLOOD_MAX_MESSAGE = 65_535


def switches_of(request: web.Request) -> Switches:
    return request.app["switches"]


@routes.get("/_standin/state")
async def state(request: web.Request) -> web.Response:
    switches = switches_of(request)
    return web.json_response(
        {
            **store_of(request).snapshot(),
            "fault": switches.fault.to_json() if switches.fault else None,
            "manifest": switches.manifest,
            "package": switches.package.to_json() if switches.package else None,
        }
    )


@routes.get("/_standin/logs")
async def logs(request: web.Request) -> web.Response:
    kept = inbox_of(request).logs
    wanted = request.query.get("anon_id")
    if wanted is None:
        chosen = kept
    else:
        chosen = {wanted: kept[wanted]} if wanted in kept else {}
    return web.json_response({"by_anon_id": {anon_id: list(lines) for anon_id, lines in chosen.items()}})


@routes.get("/_standin/crashes")
async def crashes(request: web.Request) -> web.Response:
    return web.json_response({"items": list(inbox_of(request).crashes)})


@routes.get("/_standin/beacons")
async def beacons(request: web.Request) -> web.Response:
    return web.json_response({"items": list(inbox_of(request).beacons)})


@routes.get("/_standin/requests")
async def journal(request: web.Request) -> web.Response:
    return web.json_response({"items": list(inbox_of(request).journal)})


@routes.get("/_standin/fault")
async def get_fault(request: web.Request) -> web.Response:
    fault = switches_of(request).fault
    return web.json_response({"fault": fault.to_json() if fault else None})


@routes.post("/_standin/fault")
async def set_fault(request: web.Request) -> web.Response:
    fault = Fault.from_json(await read_object(request))
    switches_of(request).fault = fault
    return web.json_response({"fault": fault.to_json()})


@routes.delete("/_standin/fault")
async def clear_fault(request: web.Request) -> web.Response:
    switches_of(request).fault = None
    return web.json_response({"fault": None})


@routes.post("/_standin/manifest")
async def set_manifest(request: web.Request) -> web.Response:
    # Stored as given: a test may well want a manifest that the client must refuse.
    manifest = await read_object(request)
    switches_of(request).manifest = manifest
    return web.json_response({"manifest": manifest})


@routes.post("/_standin/package")
async def set_package(request: web.Request) -> web.Response:
    # The body is the package itself, whatever its type says; a test reads the checksum back for its manifest.
    package = Package.from_upload(await request.read(), request.query.get("cut_after"))
    switches_of(request).package = package
    return web.json_response({"package": package.to_json()})


@routes.delete("/_standin/package")
async def clear_package(request: web.Request) -> web.Response:
    switches_of(request).package = None
    return web.json_response({"package": None})


@routes.get("/_standin/host")
async def host_state(request: web.Request) -> web.Response:
    return web.json_response(host_of(request).snapshot())


@routes.get("/_standin/host/desktop.png")
async def host_desktop(request: web.Request) -> web.Response:
    """The room's desktop picture as it streams now, for a test to look at."""
    host = host_of(request)
    code = request.query.get("room", HOSTED_ROOM_CODE)
    if not code.isdigit() or len(code) > 12:
        raise web.HTTPBadRequest(text="a room code is digits")
    out = io.BytesIO()
    host.room(code).desktop.picture().save(out, format="PNG")
    return web.Response(body=out.getvalue(), content_type="image/png")


@routes.post("/_standin/host")
async def host_switches(request: web.Request) -> web.Response:
    body = await read_object(request)
    unknown = set(body) - {"mode", "online", "video_codec", "default_avatar"}
    mode, online, codec = body.get("mode"), body.get("online"), body.get("video_codec")
    default_avatar = body.get("default_avatar")
    if unknown or not body:
        raise ApiError(400, "host.bad_field", "give any of 'mode', 'online', 'video_codec' and 'default_avatar'")
    if default_avatar is not None and not isinstance(default_avatar, str):
        raise ApiError(400, "host.bad_field", "'default_avatar' is a pool key, or empty for none")
    if mode is not None and mode not in MODES:
        raise ApiError(400, "host.bad_mode", "'mode' is one of " + ", ".join(MODES))
    if online is not None and not isinstance(online, bool):
        raise ApiError(400, "host.bad_field", "'online' is true or false")
    if codec is not None and codec not in VIDEO_CODECS:
        raise ApiError(400, "host.bad_codec", "'video_codec' is one of " + ", ".join(VIDEO_CODECS))
    host = host_of(request)
    if codec is not None:
        host.video_codec = codec
    if default_avatar is not None:
        host.set_default_avatar(default_avatar)
    if mode is not None:
        await host.set_mode(mode)
    if online is not None:
        await host.set_online(online)
    return web.json_response(
        {"mode": host.mode, "online": host.online, "video_codec": host.video_codec, "default_avatar": host.default_avatar}
    )


@routes.post("/_standin/host/packets")
async def host_packets(request: web.Request) -> web.Response:
    # Raw bytes, as a broken or hostile host would send them: the client must take anything and stay in the room.
    body = await read_object(request)
    encoded = body.get("packets")
    if set(body) != {"packets"} or not isinstance(encoded, list) or not all(isinstance(p, str) for p in encoded):
        raise ApiError(400, "host.bad_packets", "'packets' is a list of base64 texts")
    try:
        packets = [base64.b64decode(text, validate=True) for text in encoded]
    except binascii.Error:
        raise ApiError(400, "host.bad_packets", "'packets' is a list of base64 texts") from None
    if any(not 0 < len(packet) <= FLOOD_MAX_MESSAGE for packet in packets):
        raise ApiError(400, "host.bad_packets", f"each packet is 1 to {FLOOD_MAX_MESSAGE} bytes")
    sessions = [session for session in host_of(request).sessions() if session.reliable is not None]
    for session in sessions:
        for packet in packets:
            session.send(packet)
    return web.json_response({"sessions": len(sessions)})


@routes.get("/_standin/guests")
async def guests(request: web.Request) -> web.Response:
    room = host_of(request).room(HOSTED_ROOM_CODE)
    return web.json_response({"guests": [guest.to_json() for guest in room.guests]})


@routes.post("/_standin/guests")
async def seat_guest(request: web.Request) -> web.Response:
    try:
        guest = host_of(request).seat_guest(HOSTED_ROOM_CODE, await read_object(request))
    except ValueError as error:
        raise ApiError(400, "guest.bad_field", str(error)) from None
    return web.json_response(guest.to_json(), status=201)


def guest_of(request: web.Request):
    found = host_of(request).find_guest(request.match_info["peer_id"])
    if found is None:
        raise ApiError(404, "guest.unknown", "no guest has that peer id")
    return found


@routes.delete("/_standin/guests/{peer_id}")
async def unseat_guest(request: web.Request) -> web.Response:
    room, guest = guest_of(request)
    room.unseat(guest.peer_id)
    return web.json_response(guest.to_json())


@routes.post("/_standin/guests/{peer_id}/emote")
async def guest_emote(request: web.Request) -> web.Response:
    room, guest = guest_of(request)
    body = await read_object(request)
    key, ms = body.get("key"), body.get("ms", 0)
    if not isinstance(key, str) or not key or type(ms) not in (int, float):
        raise ApiError(400, "guest.bad_emote", "'key' is an emote's name, 'ms' its length in milliseconds")
    room.guest_emote(guest, key, float(ms))
    return web.json_response(guest.to_json())


@routes.post("/_standin/guests/{peer_id}/sit")
async def guest_sit(request: web.Request) -> web.Response:
    room, guest = guest_of(request)
    body = await read_object(request)
    seat, quiet = body.get("seat"), body.get("quiet", False)
    if not isinstance(seat, str) or not seat or not isinstance(quiet, bool):
        raise ApiError(400, "guest.bad_seat", "'seat' is a seat id, 'quiet' true or false")
    # Quietly, the room state says nothing of it until the next change, as a host whose state runs late: a client
    # still sees the seat free and may ask for it.
    return web.json_response({"seated": room.sit(guest.peer_id, seat, announce=not quiet), "seats": dict(room.seats)})


@routes.post("/_standin/host/send_world")
async def send_world(request: web.Request) -> web.Response:
    # Unasked, as no host would: the client takes chunks of any world, and a test may need a transfer under way
    # before the client has anything that asks for one.
    world_id = (await read_object(request)).get("id")
    if not isinstance(world_id, str):
        raise ApiError(400, "host.bad_field", "'id' is a world id")
    host = host_of(request)
    sent_to = [host.push_world(session, world_id) for session in host.sessions() if session.reliable is not None]
    return web.json_response({"id": world_id, "sent_to": [peer_id for peer_id in sent_to if peer_id]})


@routes.post("/_standin/host/flood")
async def host_flood(request: web.Request) -> web.Response:
    body = await read_object(request)
    total, size = body.get("bytes"), body.get("size")
    valid = all(isinstance(value, int) and not isinstance(value, bool) for value in (total, size))
    if not valid or not 0 < total <= FLOOD_MAX_BYTES or not 0 < size <= FLOOD_MAX_MESSAGE:
        raise ApiError(
            400, "host.bad_flood", f"'bytes' is 1 to {FLOOD_MAX_BYTES}, 'size' 1 to {FLOOD_MAX_MESSAGE}"
        )
    return web.json_response({"sessions": host_of(request).room(HOSTED_ROOM_CODE).flood(total, size)})


@routes.post("/_standin/reset")
async def reset(request: web.Request) -> web.Response:
    store_of(request).reset()
    inbox_of(request).reset()
    switches_of(request).reset()
    await host_of(request).reset()
    return web.json_response({"status": "reset"})
