import asyncio
import os
from pathlib import Path

from headset import Headset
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
