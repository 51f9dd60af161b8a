"""The host's avatar pool: its list with thumbnails, fetches in chunks, and uploads that join it for everyone."""

import asyncio
import base64
import hashlib
import io
import json
import struct

import pytest
from PIL import Image

from headset import Headset
from standin import frames, pool
from standin.app import make_app
from standin.inbox import Inbox
from standin.store import Backend
from standin_client import FakeClock, run_async

from aiohttp.test_utils import TestClient, TestServer


def png(colour, size=(64, 64)) -> bytes:
    out = io.BytesIO()
    Image.new("RGB", size, colour).save(out, format="PNG")
    return out.getvalue()


def vrm(filler: bytes = b"", portrait: bytes | None = None) -> bytes:
    """A GLB container with a VRM 1.0 meta record, and a portrait in its binary chunk when given."""
    binary = (portrait or b"") + filler
    binary += bytes(-len(binary) % 4)
    document = {"asset": {"version": "2.0"}, "extensions": {"VRMC_vrm": {"meta": {"name": "test"}}}}
    if portrait:
        document["buffers"] = [{"byteLength": len(binary)}]
        document["bufferViews"] = [{"buffer": 0, "byteOffset": 0, "byteLength": len(portrait)}]
        document["images"] = [{"bufferView": 0, "mimeType": "image/png"}]
        document["extensions"]["VRMC_vrm"]["meta"]["thumbnailImage"] = 0
    text = json.dumps(document).encode()
    text += b" " * (-len(text) % 4)
    chunks = struct.pack("<II", len(text), 0x4E4F534A) + text + struct.pack("<II", len(binary), 0x004E4942) + binary
    return b"glTF" + struct.pack("<II", 2, 12 + len(chunks)) + chunks


def key_of(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest() + ".vrm"


def thumb_colour(entry: dict) -> tuple:
    picture = Image.open(io.BytesIO(base64.b64decode(entry["thumb_b64"]))).convert("RGB")
    return picture.getpixel((picture.width // 2, picture.height // 2))


async def avatar_list(headset: Headset) -> list[dict]:
    return json.loads(frames.read_packet(await headset.next_packet(5))[1])


async def fetched(headset: Headset, name: str) -> bytes:
    headset.send(6, {"file_name": name})
    received = b""
    while True:
        _, header, raw = frames.read_chunk(await headset.next_packet(7))
        assert header["file_name"] == name
        received += raw
        if header["eof"]:
            return received


def upload_chunks(data: bytes, name: str, budget: int = 14_336) -> list[bytes]:
    total = max(1, -(-len(data) // budget))
    return [
        frames.chunk(
            25,
            {"file_name": name, "hash": name[:64], "seq": seq, "total": total, "size": len(data),
             "eof": seq == total - 1, "thumb_mime": "image/png"},
            data[seq * budget : (seq + 1) * budget],
        )
        for seq in range(total)
    ]


@pytest.fixture
def avatars(tmp_path):
    folder = tmp_path / "avatars"
    folder.mkdir()
    portrayed, plain, large = vrm(portrait=png((220, 30, 30))), vrm(b"plain"), vrm(bytes(range(256)) * 600)
    (folder / "portrayed.vrm").write_bytes(portrayed)
    (folder / "plain.vrm").write_bytes(plain)
    (folder / "large.vrm").write_bytes(large)
    (folder / "notes.txt").write_bytes(b"not an avatar")
    return folder, {"portrayed": portrayed, "plain": plain, "large": large}


async def pool_standin(folder):
    app = make_app(Backend(clock=FakeClock()), Inbox(FakeClock()), avatars=[folder])
    client = TestClient(TestServer(app))
    await client.start_server()
    return client


@run_async
async def test_the_pool_lists_its_avatars_with_thumbnails_and_serves_each_in_chunks(avatars):
    folder, files = avatars
    client = await pool_standin(folder)
    ann = Headset(client, "ann", video=False)
    try:
        await ann.connect()
        listed = {entry["file_name"]: entry for entry in await avatar_list(ann)}
        assert set(listed) == {key_of(data) for data in files.values()}
        assert all(entry["size"] == len(files[name]) for name, entry in
                   ((n, listed[key_of(d)]) for n, d in files.items()))
        assert thumb_colour(listed[key_of(files["portrayed"])]) == (220, 30, 30), "its own portrait"
        assert listed[key_of(files["plain"])]["thumb_mime"] in ("image/png", "image/jpeg"), "a drawn tile"

        # Asked for in capitals, as a reference may be written, it comes back under the name it was asked by.
        name = key_of(files["large"]).upper()
        assert await fetched(ann, name) == files["large"]
        for unknown in ("0" * 64 + ".vrm", "../large.vrm", "large.vrm", "x" * 5000):
            ann.send(6, {"file_name": unknown})
            refusal = json.loads(frames.read_packet(await ann.next_packet(8))[1])
            assert refusal == {"file_name": unknown[:128], "error": "unknown avatar"}
    finally:
        await ann.close()
        await client.close()


@run_async
async def test_an_upload_joins_the_pool_for_everyone_with_its_thumbnail(avatars):
    folder, _ = avatars
    client = await pool_standin(folder)
    ann, bob = Headset(client, "ann", video=False), Headset(client, "bob", video=False)
    try:
        await ann.connect()
        await bob.connect()
        await bob.next_packet(5)
        mine = vrm(bytes(range(7)) * 5000)  # three chunks
        name = key_of(mine)
        # Ann wears it before its upload is through, and Bob asks for it at once: he gets it once it is there.
        first, *rest = upload_chunks(mine, name)
        ann.reliable.send(first)
        ann.send(4, {"peer_id": "", "url": name})
        assert {e["peer_id"]: e["url"] for e in (await bob.next_state())["peer_avatars"]}["anon-ann:quest"] == name
        bob.send(6, {"file_name": name})
        await asyncio.sleep(0.3)
        for chunk in rest:
            ann.reliable.send(chunk)
        ann.reliable.send(frames.chunk(26, {"file_name": name, "hash": name[:64], "mime": "image/png", "size": 1},
                                       png((30, 200, 60))))
        ack = json.loads(frames.read_packet(await ann.next_packet(27))[1])
        assert ack == {"file_name": name, "hash": name[:64]}

        # Bob hears of it at once, and then of its thumbnail, which came after its last chunk.
        listed = {entry["file_name"]: entry for entry in await avatar_list(bob)}
        assert listed[name]["size"] == len(mine)
        received, thumb, done = b"", None, False
        while thumb is None or not done:
            packet = await asyncio.wait_for(bob.packets.get(), 10)
            if packet[0] == 7:
                _, header, raw = frames.read_chunk(packet)
                received, done = received + raw, header["eof"]
            elif packet[0] == 10:
                thumb = json.loads(frames.read_packet(packet)[1])
        assert received == mine
        assert thumb_colour({"thumb_b64": thumb["b64"]}) == (30, 200, 60) and thumb["file_name"] == name

        # Bob cannot put his picture on Ann's avatar.
        bob.reliable.send(frames.chunk(26, {"file_name": name, "hash": "", "mime": "image/png", "size": 1},
                                       png((0, 0, 0))))
        await asyncio.sleep(0.3)
        assert thumb_colour(client.server.app["host"].pool.get(name).listed(True)) == (30, 200, 60)
    finally:
        await ann.close()
        await bob.close()
        await client.close()


GOOD = vrm(b"fine")


def header(**changes) -> dict:
    base = {"file_name": key_of(GOOD), "hash": "", "seq": 0, "total": 1, "size": len(GOOD), "eof": True}
    return {**base, **changes}


@pytest.mark.parametrize(
    "chunks, reason",
    [
        ([(header(file_name="avatar.vrm"), GOOD)], "not named by its hash"),
        ([(header(), GOOD[:-1] + b"!")], "do not have the hash"),
        ([(header(size=101 * 1024 * 1024, total=7000, eof=False), GOOD)], "at most 104857600"),
        ([(header(total=0), GOOD)], "in 0 chunks"),
        ([(header(total=2, eof=False), GOOD[:10]), (header(total=2, seq=1, size=5), GOOD[10:])], "changes"),
        ([(header(total=2, eof=False), GOOD), (header(total=2, seq=1), b"more")], "more bytes"),
        ([(header(total=3, eof=False), GOOD[:10]), (header(total=3, seq=2), GOOD[10:])], "2 of 3 chunks"),
        ([(header(total=2, seq=2), GOOD)], "chunk 2 of 2"),
        ([(header(seq="0"), GOOD)], "without a int 'seq'"),
    ],
)
def test_an_upload_is_refused_once_when_anything_is_wrong_with_it(chunks, reason):
    uploads = pool.Uploads()
    *first, last = chunks
    for head, raw in first:
        assert uploads.take(frames.chunk(25, head, raw))[1] is None
    with pytest.raises(pool.UploadRefused, match=reason):
        uploads.take(frames.chunk(25, last[0], last[1]))
    assert uploads.open == {}


def test_a_refused_upload_stays_refused_until_it_starts_again_and_at_most_two_run_at_once():
    uploads = pool.Uploads()
    big = header(size=200 * 1024 * 1024, total=20_000, eof=False)
    with pytest.raises(pool.UploadRefused):
        uploads.take(frames.chunk(25, big, b"x"))
    with pytest.raises(pool.UploadIgnored):
        uploads.take(frames.chunk(25, {**big, "seq": 1}, b"x"))
    assert uploads.take(frames.chunk(25, header(), GOOD)) == (key_of(GOOD), GOOD)

    for filler in (b"a", b"b"):
        other = vrm(filler)
        uploads.take(frames.chunk(25, header(file_name=key_of(other), total=2, size=len(other) + 1, eof=False), other))
    third = vrm(b"c")
    with pytest.raises(pool.UploadRefused, match="too many"):
        uploads.take(frames.chunk(25, header(file_name=key_of(third)), third))


def test_the_pool_takes_only_vrm_files_and_pictures_it_can_draw():
    avatar_pool = pool.AvatarPool()
    with pytest.raises(pool.UploadRefused, match="not a VRM"):
        avatar_pool.add(b"PK\x03\x04 a zip file", "upload")
    assert avatar_pool.add(GOOD, "upload").key == key_of(GOOD)
    for picture in (b"", b"GIF89a....", b"\x89PNG\r\n\x1a\n broken", png((1, 2, 3)) * 1000):
        with pytest.raises(pool.UploadRefused):
            pool.uploaded_thumbnail(picture)
    thumb, mime = pool.uploaded_thumbnail(png((1, 2, 3), (1024, 512)))
    assert mime in ("image/png", "image/jpeg") and Image.open(io.BytesIO(thumb)).width <= 256
