"""The host's seats: who sits where is the room state's to say, decided by the session that asks."""

import json

from standin import frames
from test_room import ANN, BOB, both_in
from standin_client import call, run_async, standin


def seat_event(kind: str, seat: str, actor: str = "self") -> dict:
    return {"type": kind, "id": seat, "actor": actor, "ts_unix_ms": 0, "extra": ""}


async def seats_seen(headset, wanted: list[dict]) -> None:
    while (await headset.next_state())["peer_seats"] != wanted:
        pass


@run_async
async def test_a_vacant_seat_goes_to_its_sender_and_a_taken_one_is_denied():
    async with standin() as client, both_in(client) as (ann, bob):
        # Ann claims to be Bob: the seat is still hers.
        ann.send(3, seat_event("sit.request", "row1-seat1", actor=BOB))
        await seats_seen(bob, [{"seat_id": "row1-seat1", "peer_id": ANN}])

        bob.send(3, seat_event("sit.request", "row1-seat1"))
        denial = json.loads(frames.read_packet(await bob.next_packet(3))[1])
        assert (denial["type"], denial["id"]) == ("sit.denied", "row1-seat1")

        # Bob cannot stand Ann up; Ann moving to another seat frees her first one.
        bob.send(3, seat_event("sit.release", "row1-seat1"))
        ann.send(3, seat_event("sit.request", "sofa-left"))
        await seats_seen(bob, [{"seat_id": "sofa-left", "peer_id": ANN}])

        bob.send(3, seat_event("sit.request", "row1-seat1"))
        await seats_seen(ann, [{"seat_id": "sofa-left", "peer_id": ANN}, {"seat_id": "row1-seat1", "peer_id": BOB}])
        ann.send(3, seat_event("sit.release", "sofa-left"))
        await seats_seen(bob, [{"seat_id": "row1-seat1", "peer_id": BOB}])

        for bad in (seat_event("sit.request", "x" * 129), seat_event("sit.request", ""), {"type": "door.open"}):
            ann.send(3, bad)
        ann.send(3, seat_event("sit.request", "row2-seat1"))
        await seats_seen(bob, [{"seat_id": "row1-seat1", "peer_id": BOB}, {"seat_id": "row2-seat1", "peer_id": ANN}])
        room = (await call(client, "GET", "/_standin/host"))["rooms"][0]
        assert [r["reason"] for r in room["refusals"] if r["kind"] == 3] == ["no seat id", "no seat id",
                                                                              "not a seat event"]


@run_async
async def test_a_member_who_leaves_frees_their_seat_and_a_guest_can_sit():
    async with standin() as client, both_in(client) as (ann, bob):
        guest = await call(client, "POST", "/_standin/guests", 201, json={"display_name": "Robin"})
        taken = await call(client, "POST", f"/_standin/guests/{guest['peer_id']}/sit", json={"seat": "sofa-right"})
        assert taken == {"seated": True, "seats": {"sofa-right": guest["peer_id"]}}
        again = await call(client, "POST", f"/_standin/guests/{guest['peer_id']}/sit", json={"seat": "sofa-right"})
        assert again["seated"]

        ann.send(3, seat_event("sit.request", "sofa-right"))
        assert json.loads(frames.read_packet(await ann.next_packet(3))[1])["type"] == "sit.denied"

        bob.send(3, seat_event("sit.request", "row1-seat2"))
        await seats_seen(ann, [{"seat_id": "sofa-right", "peer_id": guest["peer_id"]},
                               {"seat_id": "row1-seat2", "peer_id": BOB}])
        await bob.close()
        await seats_seen(ann, [{"seat_id": "sofa-right", "peer_id": guest["peer_id"]}])
        await call(client, "DELETE", f"/_standin/guests/{guest['peer_id']}")
        await seats_seen(ann, [])
