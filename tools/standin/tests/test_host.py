import asyncio
import json
import os
from pathlib import Path

import pytest

from headset import Headset
from standin import frames
from standin_client import call, run_async, standin


def picture_of(frame) -> bytes:
    return frame.to_ndarray(format="rgb24").tobytes()


@run_async
async def test_a_headset_joins_through_signaling_and_gets_the_room_state_and_the_desktop():
    async with standin() as client:
        ann = Headset(client, "ann", "Ann")
        await ann.connect()
        try:
            state = await ann.next_state()
            assert state["host_user_id"] == "ann" and state["host_id"] == "anon-ann:pc"
            assert state["host_display_name"] == "Ann" and state["world_id"] == ""
            assert state["peers"] == ["anon-ann:quest"]
            assert state["settings"]["lighting"]["mood"] == "daylight"

            assert "VP8/90000" in ann.answer and "H264" not in ann.answer
            assert "quamel-desktop" in ann.answer
            for _ in range(200):
                if ann.video is not None:
                    break
                await asyncio.sleep(0.05)
            first = await asyncio.wait_for(ann.video.recv(), 10)
            for _ in range(10):
                later = await asyncio.wait_for(ann.video.recv(), 10)
            assert (first.width, first.height) == (1280, 720)
            assert picture_of(first) != picture_of(later)
            if os.environ.get("QUAMEL_TEST_PICTURES"):
                later.to_image().save(Path(os.environ["QUAMEL_TEST_PICTURES"]) / "standin-desktop.png")

            [room] = (await call(client, "GET", "/_standin/host"))["rooms"]
            [session] = room["sessions"]
            assert session["connection"] == "connected" and session["channels"]["transforms"] == "open"
            assert session["envelopes"][0] == "offer" and session["envelopes"].count("ice") >= 1
            assert session["problems"] == []
        finally:
            await ann.close()


def settings_with_mood(mood: str) -> dict:
    return {"lighting": {"mood": mood, "brightness_ev": 1.5}, "mic": {"all_peers_muted": True}}


@run_async
async def test_the_host_user_changes_the_room_for_everyone_and_a_guest_cannot():
    async with standin() as client:
        ann, bob = Headset(client, "ann"), Headset(client, "bob")
        await ann.connect()
        await bob.connect()
        try:
            assert (await bob.next_state())["peers"] == ["anon-ann:quest", "anon-bob:quest"]
            while (await ann.next_state())["peers"] != ["anon-ann:quest", "anon-bob:quest"]:
                pass

            bob.send(16, settings_with_mood("guest"))
            bob.send(17, {"type": "world", "value": "guest-world"})
            ann.send(16, settings_with_mood("sunset"))
            for headset in (ann, bob):
                state = await headset.next_state()
                assert state["settings"]["lighting"] == {"mood": "sunset", "brightness_ev": 1.5}
                assert state["settings"]["mic"] == {"all_peers_muted": True}
                assert state["settings"]["comfort"]["walk_speed_mps"] == 3.2  # a record not sent stays

            ann.send(17, {"type": "world", "value": "w1"})
            assert (await bob.next_state())["world_id"] == "w1"
            ann.send(17, {"type": "source", "value": "window:42"})
            assert (await bob.next_state())["capture_source"] == "window:42"
            assert client.server.app["host"].room("123456").desktop.source == "window:42"

            later = Headset(client, "cat")
            assert (await later.join())["world_id"] == "w1"
            [room] = (await call(client, "GET", "/_standin/host"))["rooms"]
            assert [(refusal["peer_id"], refusal["kind"]) for refusal in room["refusals"]] == [
                ("anon-bob:quest", 16),
                ("anon-bob:quest", 17),
            ]
        finally:
            await ann.close()
            await bob.close()


@run_async
async def test_a_world_goes_out_in_chunks_only_when_asked_and_an_unknown_one_gets_an_error(tmp_path):
    archive = bytes(range(256)) * 600  # three chunks and a bit
    (tmp_path / "w1.quamelworld").write_bytes(archive)
    (tmp_path.parent / "secret.quamelworld").write_bytes(b"outside the folder")
    async with standin(worlds=tmp_path) as client:
        ann = Headset(client, "ann")
        await ann.connect()
        try:
            await ann.next_state()
            await asyncio.sleep(0.3)
            assert all(data[0] != 12 for data in list(ann.packets._queue))  # nothing comes unasked
            ann.send(11, {"id": "w1"})
            received, headers = b"", []
            while not headers or not headers[-1]["eof"]:
                kind, header, raw = frames.read_chunk(await ann.next_packet(12))
                headers.append(header)
                received += raw
            assert received == archive
            assert [header["seq"] for header in headers] == list(range(len(headers)))
            assert {(header["id"], header["total"], header["size"]) for header in headers} == {
                ("w1", len(headers), len(archive))
            }

            for unknown in ("nowhere", "../secret", "../secret.quamelworld", ""):
                ann.send(11, {"id": unknown})
                _, payload = frames.read_packet(await ann.next_packet(13))
                assert json.loads(payload) == {"id": unknown, "error": "unknown world"}
        finally:
            await ann.close()


@run_async
async def test_a_flood_sends_raw_messages_of_the_asked_size_to_open_sessions():
    async with standin() as client:
        ann = Headset(client, "ann")
        await ann.connect()
        try:
            await ann.next_state()
            reply = await call(client, "POST", "/_standin/host/flood", json={"bytes": 150_000, "size": 65_535})
            assert reply == {"sessions": 1}
            sizes = [len(await ann.next_packet(1)) for _ in range(3)]
            assert sizes == [65_535, 65_535, 150_000 - 2 * 65_535]
            for body in ({}, {"bytes": 10}, {"bytes": 10, "size": 0}, {"bytes": 10, "size": 65_536},
                         {"bytes": 0, "size": 10}, {"bytes": True, "size": 10}):
                await call(client, "POST", "/_standin/host/flood", 400, json=body)
        finally:
            await ann.close()


@run_async
async def test_a_session_outlives_its_signaling_socket():
    async with standin() as client:
        ann, bob = Headset(client, "ann"), Headset(client, "bob")
        await ann.connect()
        try:
            await ann.next_state()
            await ann.socket.close()
            await bob.connect()
            while (await ann.next_state())["peers"] != ["anon-ann:quest", "anon-bob:quest"]:
                pass
            [room] = (await call(client, "GET", "/_standin/host"))["rooms"]
            assert [session["signaling"] for session in room["sessions"]] == ["closed", "open"]
        finally:
            await ann.close()
            await bob.close()


@run_async
async def test_a_misbehaving_host_breaks_open_sessions_as_told():
    async with standin() as client:
        ann = Headset(client, "ann")
        await ann.connect()
        try:
            await ann.next_state()
            while ann.video is None:
                await asyncio.sleep(0.05)
            await asyncio.wait_for(ann.video.recv(), 10)

            await call(client, "POST", "/_standin/host", json={"mode": "garbage"})
            garbage = [await asyncio.wait_for(ann.packets.get(), 10) for _ in range(3)]
            assert garbage == [b"\x00", bytes([2, 0xFF, 0xFF]) + b"{", frames.packet(2, b"not json at all")]

            await call(client, "POST", "/_standin/host", json={"mode": "silent"})
            await asyncio.sleep(0.3)  # what was on its way arrives
            while not ann.packets.empty():
                ann.packets.get_nowait()
            ann.send(16, settings_with_mood("unheard"))
            with pytest.raises(asyncio.TimeoutError):
                while True:
                    await asyncio.wait_for(ann.video.recv(), 1)
            assert ann.packets.empty()

            await call(client, "POST", "/_standin/host", json={"mode": "normal"})
            await asyncio.wait_for(ann.video.recv(), 10)

            await call(client, "POST", "/_standin/host", json={"mode": "close"})
            for _ in range(100):
                if ann.reliable.readyState == "closed":
                    break
                await asyncio.sleep(0.1)
            assert ann.reliable.readyState == "closed"
            assert (await call(client, "GET", "/_standin/host"))["rooms"][0]["sessions"] == []
        finally:
            await ann.close()
