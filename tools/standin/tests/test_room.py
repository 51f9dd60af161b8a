"""The room between its members: poses, emotes, names and avatars relayed under their real sender, voices on slots
with their slot map, the desktop's sound, and scripted guests who behave as clients do."""

import asyncio
import contextlib
import json
import math
import struct

from headset import Headset, ToneTrack, loudness
from standin import frames
from standin.guests import pose_body
from standin.voice import DESKTOP_CHORD_HZ
from standin_client import call, run_async, standin

ANN, BOB = "anon-ann:quest", "anon-bob:quest"
STILL = (0.0, 1.6, 0.0, 0.0, 0.0, 0.0, 1.0)


@contextlib.asynccontextmanager
async def both_in(client):
    """Ann, who sends the test tone, and Bob, both in the room and both known to Ann."""
    ann = Headset(client, "ann", "Ann", microphone=ToneTrack(440.0), video=False)
    bob = Headset(client, "bob", "Bob", video=False)
    try:
        await ann.connect()
        await bob.connect()
        while [entry["peer_id"] for entry in (await ann.next_state())["peer_avatars"]] != [ANN, BOB]:
            pass
        yield ann, bob
    finally:
        await ann.close()
        await bob.close()


def json_of(packet: bytes) -> dict:
    return json.loads(frames.read_packet(packet)[1])


@run_async
async def test_poses_emotes_and_names_reach_the_others_under_their_real_sender():
    async with standin() as client, both_in(client) as (ann, bob):
        # Ann claims to be Bob: the host writes her own id into what it passes on.
        body = pose_body(STILL, STILL, STILL, (255, 0, 1, 0, 128, 0), 0.25, 1.5)
        ann.reliable.send(frames.peer_prefixed(1, BOB, body))
        _, sender, relayed = frames.read_peer_prefixed(await bob.next_packet(1))
        assert (sender, relayed) == (ANN, body)

        ann.reliable.send(frames.peer_prefixed(20, "someone", frames.compact_json({"key": "wave", "ms": 0})))
        _, sender, emote = frames.read_peer_prefixed(await bob.next_packet(20))
        assert (sender, json.loads(emote)) == (ANN, {"key": "wave", "ms": 0})

        ann.send(30, {"peer_id": BOB, "display_name": " Ann\x07 the First "})
        assert json_of(await bob.next_packet(30)) == {"peer_id": ANN, "display_name": "Ann the First"}
        state = await bob.next_state()
        assert [(e["peer_id"], e["display_name"]) for e in state["peer_avatars"]] == [
            (ANN, "Ann the First"),
            (BOB, "Bob"),
        ]

        ann.send(4, {"peer_id": BOB, "url": "ab" * 32 + ".vrm"})
        state = await bob.next_state()
        assert {e["peer_id"]: e["url"] for e in state["peer_avatars"]} == {ANN: "ab" * 32 + ".vrm", BOB: ""}

        # Nothing comes back to its sender, and a pose cut short in its peer id, or far too long, goes nowhere.
        ann.reliable.send(bytes([1, 200, 0]) + b"short")
        ann.reliable.send(frames.peer_prefixed(1, ANN, bytes(2000)))
        ann.send(30, {"display_name": "\x07\x08"})
        ann.send(4, {"url": 7})
        await asyncio.sleep(0.3)
        assert not [p for p in ann.packets._queue if p[0] in (1, 20, 30)]
        assert not [p for p in bob.packets._queue if p[0] in (1, 2)]
        [room] = (await call(client, "GET", "/_standin/host"))["rooms"]
        assert [(r["peer_id"], r["kind"]) for r in room["refusals"]] == [(ANN, 30), (ANN, 4)]
        assert room["sessions"][0]["poses_received"] == 3


@run_async
async def test_each_voice_goes_to_the_others_on_a_mapped_slot_and_falls_silent_when_its_speaker_leaves():
    async with standin() as client, both_in(client) as (ann, bob):
        mapping = json_of(await bob.next_packet(29))
        assert mapping["peer"] == ANN and 0 <= mapping["slot"] < 7
        voice = await bob.audio_track(f"quamel-mic-slot-{mapping['slot']}")
        tone, _ = await loudness(voice, 440.0)
        assert tone > 0.2, "Ann's test tone reaches Bob on her slot"

        # Ann hears Bob, who says nothing, and never herself.
        assert json_of(await ann.next_packet(29))["peer"] == BOB
        [room] = (await call(client, "GET", "/_standin/host"))["rooms"]
        assert [s["voice_slots"] for s in room["sessions"]] == [{"0": BOB}, {"0": ANN}]

        desktop = await bob.audio_track("quamel-desktop")
        chord, _ = await loudness(desktop, DESKTOP_CHORD_HZ[0])
        assert 0.02 < chord < 0.1, "the desktop's quiet chord plays on its own stream"

        await ann.close()
        assert json_of(await bob.next_packet(29, 20)) == {"slot": mapping["slot"], "peer": ""}
        while [e["peer_id"] for e in (await bob.next_state())["peer_avatars"]] != [BOB]:
            pass


def pose_of(packet: bytes) -> tuple[str, tuple]:
    _, sender, body = frames.read_peer_prefixed(packet)
    assert len(body) == 98
    return sender, struct.unpack_from("<21f6B2f", body)


@run_async
async def test_a_guest_moves_speaks_greets_and_leaves_like_a_client():
    async with standin() as client:
        guest = await call(client, "POST", "/_standin/guests", 201, json={"display_name": "Robin", "avatar": "x.vrm"})
        peer = guest["peer_id"]
        ann = Headset(client, "ann", video=False)
        await ann.connect()
        try:
            state = await ann.next_state()
            assert {e["peer_id"]: (e["display_name"], e["url"]) for e in state["peer_avatars"]}[peer] == (
                "Robin",
                "x.vrm",
            )
            assert json_of(await ann.next_packet(30)) == {"peer_id": peer, "display_name": "Robin"}
            mapping = json_of(await ann.next_packet(29))
            assert mapping["peer"] == peer

            first = pose_of(await ann.next_packet(1))
            for _ in range(10):
                later = pose_of(await ann.next_packet(1))
            assert first[0] == later[0] == peer
            assert all(math.isfinite(value) for value in later[1])
            assert first[1][:3] != later[1][:3], "the head moves"
            head_height = later[1][1]
            assert 1.5 < head_height < 1.7

            _, sender, emote = frames.read_peer_prefixed(await ann.next_packet(20))
            assert (sender, json.loads(emote)["key"]) == (peer, "wave")

            _, rms = await loudness(await ann.audio_track(f"quamel-mic-slot-{mapping['slot']}"), 150.0, 3.0)
            assert rms > 0.02, "the guest talks"

            await call(client, "POST", f"/_standin/guests/{peer}/emote", json={"key": "happy", "ms": 1500})
            _, sender, emote = frames.read_peer_prefixed(await ann.next_packet(20))
            assert json.loads(emote) == {"key": "happy", "ms": 1500.0}

            await call(client, "DELETE", f"/_standin/guests/{peer}")
            assert json_of(await ann.next_packet(29)) == {"slot": mapping["slot"], "peer": ""}
            assert (await call(client, "GET", "/_standin/guests"))["guests"] == []
            await call(client, "DELETE", f"/_standin/guests/{peer}", 404)
        finally:
            await ann.close()


@run_async
async def test_a_guest_is_described_within_bounds():
    async with standin() as client:
        for spec in (
            {"voice": "shout"},
            {"place": [0, 0]},
            {"place": [0, float("nan"), 0]},
            {"hertz": 5},
            {"greet": "yes"},
            {"avatar": 3},
            {"colour": "red"},
        ):
            await call(client, "POST", "/_standin/guests", 400, data=json.dumps(spec))
        for index in range(6):
            seated = await call(client, "POST", "/_standin/guests", 201, json={"voice": "none"})
            assert seated["display_name"] == f"Guest {index + 1}"
        await call(client, "POST", "/_standin/guests", 400, json={})
