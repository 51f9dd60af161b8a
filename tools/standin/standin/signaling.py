"""The signaling service: one WebSocket per join at /signal, which pairs a client with its room's host PC.

A client opens ws://HOST:PORT/signal?role=client&code=ROOM&token=TOKEN with the signal token of its join ticket.
A token is good for one socket, in the room it was given for; anything else is refused before the upgrade (400
for a wrong role, 401 for an unknown or used token, 403 for a token of another room). Over the socket travel JSON
envelopes with the keys type, peer_id, sdp, candidate and reason: the client's offer, candidates and pings, and
the host's answer, errors and, when the host is not online, "host_offline".
"""

from __future__ import annotations

from aiohttp import WSMsgType, web

from .backend import store_of
from .host import HostPC, SignalLink, envelope
from .store import ApiError

MAX_ENVELOPE_BYTES = 1 << 20

routes = web.RouteTableDef()


def host_of(request: web.Request) -> HostPC:
    return request.app["host"]


@routes.get("/signal")
async def signal(request: web.Request) -> web.StreamResponse:
    if request.query.get("role") != "client":
        raise ApiError(400, "signal.bad_role", "only clients signal here: role=client")
    socket = web.WebSocketResponse(max_msg_size=MAX_ENVELOPE_BYTES)
    if not socket.can_prepare(request).ok:
        raise ApiError(400, "signal.not_websocket", "the signaling service speaks WebSocket only")
    grant = store_of(request).redeem_signal_token(request.query.get("token", ""), request.query.get("code", ""))
    await socket.prepare(request)

    host = host_of(request)
    link = SignalLink(socket.send_str, lambda code: socket.close(code=code))
    session = host.room(grant.room_code).attach(grant, link)
    try:
        if not host.online:
            await session.signal(envelope("host_offline"))
        async for message in socket:
            if message.type == WSMsgType.TEXT:
                await session.receive_text(message.data)
    finally:
        await session.signal_closed()
    return socket
