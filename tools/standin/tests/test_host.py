import asyncio
import json
import os
from pathlib import Path

import pytest

from headset import Headset, ToneTrack
from standin import frames
from standin.room import WORLD_CHUNK_BYTES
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
            await ann.next_packet(5)  # the avatar pool's list follows the room state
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


async def wait_for_video(headset: Headset):
    while headset.video is None:
        await asyncio.sleep(0.05)
    return await asyncio.wait_for(headset.video.recv(), 10)


@run_async
async def test_a_vanished_host_sends_nothing_more_not_even_keep_alives():
    async with standin() as client:
        ann = Headset(client, "ann")
        await ann.connect()
        try:
            await wait_for_video(ann)
            before = ann.datagrams_received()
            await asyncio.sleep(0.5)
            assert before[0] > 0, "the desktop alone sends datagrams all the time"

            await call(client, "POST", "/_standin/host", json={"mode": "vanish"})
            await asyncio.sleep(0.3)  # what was on its way arrives
            after = ann.datagrams_received()
            await asyncio.sleep(1.5)
            assert after[0] == 0
            [session] = (await call(client, "GET", "/_standin/host"))["rooms"][0]["sessions"]
            assert session["connection"] == "connected", "the host still thinks itself connected"
        finally:
            await ann.close()


@pytest.mark.parametrize("codec, named, other", [("vp8", "VP8/90000", "H264"), ("h264", "H264/90000", "VP8")])
@run_async
async def test_the_desktop_goes_out_in_the_codec_the_host_is_told(codec, named, other):
    async with standin() as client:
        reply = await call(client, "POST", "/_standin/host", json={"video_codec": codec})
        assert reply["video_codec"] == codec
        ann = Headset(client, "ann")
        await ann.connect()
        try:
            assert named in ann.answer and other not in ann.answer
            frame = await wait_for_video(ann)
            assert (frame.width, frame.height) == (1280, 720)
        finally:
            await ann.close()
        await call(client, "POST", "/_standin/host", 400, json={"video_codec": "vp9"})


@pytest.mark.parametrize("hertz, heard", [(440.0, True), (1000.0, False), (None, False)])
@run_async
async def test_the_host_says_whether_it_hears_the_test_tone(hertz, heard):
    async with standin() as client:
        ann = Headset(client, "ann", microphone=ToneTrack(hertz) if hertz else None)
        await ann.connect()
        try:
            def microphone():
                return client.server.app["host"].room("123456").sessions[0].ear.to_json()

            while microphone()["frames"] < 100:  # two seconds of sound
                await asyncio.sleep(0.1)
            [session] = (await call(client, "GET", "/_standin/host"))["rooms"][0]["sessions"]
            assert session["microphone"]["heard_tone"] is heard
            if heard:
                assert session["microphone"]["tone_level"] == pytest.approx(0.4, abs=0.1)
        finally:
            await ann.close()


@run_async
async def test_a_world_can_be_pushed_to_open_sessions_unasked(tmp_path):
    # Three chunks: two whole ones and a short last one.
    archive = bytes(range(256)) * (2 * WORLD_CHUNK_BYTES // 256 + 100)
    (tmp_path / "w1.quamelworld").write_bytes(archive)
    async with standin(worlds=tmp_path) as client:
        ann = Headset(client, "ann")
        await ann.connect()
        try:
            await ann.next_state()
            reply = await call(client, "POST", "/_standin/host/send_world", json={"id": "w1"})
            assert reply["sent_to"] == ["anon-ann:quest"]
            received = b""
            while True:
                _, header, raw = frames.read_chunk(await ann.next_packet(12))
                received += raw
                if header["eof"]:
                    break
            assert received == archive
            [session] = (await call(client, "GET", "/_standin/host"))["rooms"][0]["sessions"]
            assert session["world_chunks_sent"] == 3
            assert (await call(client, "POST", "/_standin/host/send_world", json={"id": "nowhere"}))["sent_to"] == []
        finally:
            await ann.close()
