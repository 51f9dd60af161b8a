import asyncio
import json

import pytest
from aiohttp import WSMsgType

from headset import Headset, envelope
from standin_client import call, run_async, standin

TWO_ROOMS = ("123456", "654321")


async def plain_request_status(headset: Headset) -> int:
    """The status of a GET for the signaling socket that asks for no WebSocket."""
    params = {"role": "client", "code": headset.ticket["room_code"], "token": headset.ticket["signal_token"]}
    url = headset.ticket["signaling_url"].replace("ws:", "http:", 1)
    response = await headset.client.session.get(url, params=params)
    return response.status


@pytest.mark.parametrize(
    "query, status",
    [
        ({"role": "host"}, 400),
        ({"role": None}, 400),
        ({"token": "not-a-token"}, 401),
        ({"token": ""}, 401),
        ({"code": "654321"}, 403),
    ],
    ids=["wrong role", "no role", "unknown token", "empty token", "another room's code"],
)
@run_async
async def test_a_socket_needs_the_role_and_a_token_of_its_room(query, status):
    async with standin(room_codes=TWO_ROOMS) as client:
        ann = Headset(client, "ann")
        await ann.join()
        params = {"role": "client", "code": ann.ticket["room_code"], "token": ann.ticket["signal_token"], **query}
        params = {key: value for key, value in params.items() if value is not None}
        with pytest.raises(Exception) as failure:
            await client.session.ws_connect(ann.ticket["signaling_url"], params=params)
        assert getattr(failure.value, "status", None) == status
        # A refused attempt leaves the token good for its own room.
        await ann.open_signaling()
        await ann.socket.close()


@run_async
async def test_a_token_opens_one_socket_and_a_plain_request_does_not_use_it():
    async with standin() as client:
        ann = Headset(client, "ann")
        await ann.join()
        assert await plain_request_status(ann) == 400
        socket = await ann.open_signaling()
        with pytest.raises(Exception) as failure:
            await ann.open_signaling()
        assert getattr(failure.value, "status", None) == 401
        await socket.close()


async def answer_to_offer(client, mode: str) -> list:
    """What the signaling socket carries after an offer, with the host in that mode: texts, or "closed"."""
    await call(client, "POST", "/_standin/host", json={"mode": mode})
    ann = Headset(client, "ann")
    await ann.join()
    socket = await ann.open_signaling()
    await socket.send_str(envelope("offer", sdp="v=0"))
    heard = []
    while len(heard) < 2:
        try:
            message = await socket.receive(timeout=0.5)
        except asyncio.TimeoutError:
            break
        if message.type != WSMsgType.TEXT:
            heard.append(("closed", socket.close_code))
            break
        heard.append(message.data)
    await socket.close()
    return heard


def error(reason: str) -> str:
    return json.dumps(
        {"type": "error", "peer_id": "host", "sdp": "", "candidate": "", "reason": reason}, separators=(",", ":")
    )


@pytest.mark.parametrize(
    "mode, heard",
    [
        ("normal", [error("host.bad_offer"), ("closed", 1001)]),
        ("refuse", [error("host.refused")]),
        ("silent", []),
        ("close", [("closed", 1001)]),
        (
            "garbage",
            [
                "}{ this is no envelope",
                '{"type":"answer","peer_id":"host","sdp":"this is not a session description",'
                '"candidate":"","reason":""}',
            ],
        ),
    ],
)
@run_async
async def test_the_host_answers_an_offer_as_its_mode_says(mode, heard):
    async with standin() as client:
        assert await answer_to_offer(client, mode) == heard


@run_async
async def test_a_host_gone_offline_says_so_on_the_ticket_and_on_every_socket():
    async with standin() as client:
        ann, bob = Headset(client, "ann"), Headset(client, "bob")
        await ann.join()
        early = await ann.open_signaling()
        await call(client, "POST", "/_standin/host", json={"online": False})
        assert json.loads((await early.receive(timeout=5)).data)["type"] == "host_offline"
        assert (await bob.join())["host_online"] is False
        late = await bob.open_signaling()
        assert json.loads((await late.receive(timeout=5)).data)["type"] == "host_offline"
        await call(client, "POST", "/_standin/host", json={"online": True})
        assert (await Headset(client, "cat").join())["host_online"] is True
        await early.close()
        await late.close()


@pytest.mark.parametrize("body", [{}, {"mode": "sleepy"}, {"online": "yes"}, {"mode": "normal", "colour": 1}])
@run_async
async def test_an_unclear_host_switch_is_refused(body):
    async with standin() as client:
        reply = await call(client, "POST", "/_standin/host", 400, json=body)
        assert reply["error"].startswith("host.")
        assert (await call(client, "GET", "/_standin/host"))["mode"] == "normal"
