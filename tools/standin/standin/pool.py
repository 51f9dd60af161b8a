"""The room's avatar pool: VRM files that any participant can fetch, each with a small thumbnail.

Every file is known by its pool key, the lower-case hexadecimal SHA-256 of its bytes followed by ".vrm", which the
host works out itself: nothing a client sends ever names a file or a path. The pool starts with the VRM files of
the host's avatar folders and grows with what clients upload (kind 25, one chunk after another, with an optional
thumbnail of kind 26), at most `MAX_AVATAR_BYTES` a file. A thumbnail is the avatar's own portrait where it has
one, else a tile drawn here, made small enough to travel inside a pool list or a kind-10 packet.
"""

from __future__ import annotations

import base64
import colorsys
import hashlib
import io
import json
import struct
from dataclasses import dataclass, field
from pathlib import Path

from PIL import Image, ImageDraw

from . import frames
from .desktop import draw_text

MAX_AVATAR_BYTES = 100 * 1024 * 1024
# Clients send 14,336 bytes a chunk; twice as many chunks as that needs leaves room for other writers.
MAX_UPLOAD_CHUNKS = 2 * (MAX_AVATAR_BYTES // 14_336 + 1)
MAX_UPLOADS_IN_FLIGHT = 2
MAX_REFUSED_REMEMBERED = 64
MAX_POOL_ENTRIES = 256
MAX_POOL_BYTES = 2 * 1024 * 1024 * 1024
MAX_KEY_LENGTH = 128
MAX_UPLOAD_THUMB_BYTES = 48 * 1024
MIN_VRM_BYTES = 12
GLB_MAGIC = b"glTF"
THUMB_PIXELS = (256, 128)
THUMB_MAX_BYTES = 24 * 1024
MAX_SOURCE_IMAGE_PIXELS = 4096 * 4096
IMAGE_MAGIC = {"image/png": b"\x89PNG\r\n\x1a\n", "image/jpeg": b"\xff\xd8\xff"}


def pool_key(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest() + ".vrm"


def is_pool_key(text: str) -> bool:
    stem, dot, suffix = text.lower().rpartition(".")
    return dot == "." and suffix == "vrm" and len(stem) == 64 and all(c in "0123456789abcdef" for c in stem)


def image_mime(data: bytes) -> str | None:
    return next((mime for mime, magic in IMAGE_MAGIC.items() if data.startswith(magic)), None)


@dataclass
class PoolEntry:
    key: str
    data: bytes = field(repr=False)
    source: str
    thumb: bytes = field(default=b"", repr=False)
    thumb_mime: str = ""

    @property
    def thumb_b64(self) -> str:
        return base64.b64encode(self.thumb).decode("ascii")

    def listed(self, with_thumb: bool) -> dict:
        return {
            "file_name": self.key,
            "size": len(self.data),
            "thumb_b64": self.thumb_b64 if with_thumb else "",
            "thumb_mime": self.thumb_mime if with_thumb else "",
        }

    def thumb_message(self) -> dict:
        return {"file_name": self.key, "mime": self.thumb_mime, "b64": self.thumb_b64}

    def to_json(self) -> dict:
        return {"file_name": self.key, "size": len(self.data), "source": self.source, "thumb_mime": self.thumb_mime,
                "thumb_bytes": len(self.thumb)}


class UploadRefused(Exception):
    """An avatar, or one chunk of it, that the pool does not take; `name` is the pool key it came under."""

    def __init__(self, reason: str, name: str = ""):
        super().__init__(reason)
        self.name = name


class UploadIgnored(Exception):
    """A chunk of an upload that was refused already: dropped without another word."""


@dataclass
class Upload:
    """One avatar arriving from a client in chunks."""

    total: int
    size: int
    claimed_hash: str
    chunks: dict[int, bytes] = field(default_factory=dict)
    received: int = 0

    def add(self, header: dict, raw: bytes) -> bytes | None:
        """Takes one chunk; the whole file once its last chunk has come and nothing is missing."""
        if header["total"] != self.total or header["size"] != self.size:
            raise UploadRefused("a chunk that changes the upload's length")
        seq = header["seq"]
        if not 0 <= seq < self.total:
            raise UploadRefused(f"chunk {seq} of {self.total}")
        self.received += len(raw) - len(self.chunks.get(seq, b""))
        self.chunks[seq] = raw
        if self.received > self.size:
            raise UploadRefused("more bytes than the upload declared")
        if not header["eof"]:
            return None
        if len(self.chunks) != self.total or self.received != self.size:
            raise UploadRefused(f"{len(self.chunks)} of {self.total} chunks, {self.received} of {self.size} bytes")
        return b"".join(self.chunks[seq] for seq in range(self.total))


def upload_header(header) -> dict:
    """The kind-25 header with the types it must have; raises UploadRefused."""
    if not isinstance(header, dict):
        raise UploadRefused("a chunk header that is not an object")
    kinds = {"file_name": str, "seq": int, "total": int, "size": int, "eof": bool}
    for name, kind in kinds.items():
        value = header.get(name)
        if not isinstance(value, kind) or (kind is int and isinstance(value, bool)):
            raise UploadRefused(f"a chunk header without a {kind.__name__} '{name}'")
    if not header["file_name"] or len(header["file_name"]) > MAX_KEY_LENGTH:
        raise UploadRefused("a chunk header without a usable 'file_name'")
    hash_text = header.get("hash")
    return {**{name: header[name] for name in kinds}, "hash": hash_text if isinstance(hash_text, str) else ""}


def open_upload(header: dict) -> Upload:
    if not MIN_VRM_BYTES <= header["size"] <= MAX_AVATAR_BYTES:
        raise UploadRefused(f"an avatar of {header['size']} bytes (at most {MAX_AVATAR_BYTES})")
    if not 1 <= header["total"] <= min(MAX_UPLOAD_CHUNKS, header["size"]):
        raise UploadRefused(f"an upload in {header['total']} chunks")
    return Upload(header["total"], header["size"], header["hash"].lower())


# Thumbnails


def embedded_portrait(data: bytes) -> bytes | None:
    """The portrait a VRM file carries in its meta record (VRM 1.0 or 0.x), or None."""
    try:
        magic, _, length = struct.unpack_from("<4sII", data, 0)
        json_length, json_type = struct.unpack_from("<II", data, 12)
        if magic != GLB_MAGIC or json_type != 0x4E4F534A or 20 + json_length > min(length, len(data)):
            return None
        document = json.loads(data[20 : 20 + json_length].decode("utf-8"))
        bin_at = 20 + json_length
        bin_length, bin_type = struct.unpack_from("<II", data, bin_at)
        binary = data[bin_at + 8 : bin_at + 8 + bin_length] if bin_type == 0x004E4942 else b""
        extensions = document.get("extensions") or {}
        image_index = ((extensions.get("VRMC_vrm") or {}).get("meta") or {}).get("thumbnailImage")
        if image_index is None:
            texture = ((extensions.get("VRM") or {}).get("meta") or {}).get("texture")
            if isinstance(texture, int) and 0 <= texture < len(document.get("textures", [])):
                image_index = document["textures"][texture].get("source")
        if not isinstance(image_index, int) or not 0 <= image_index < len(document.get("images", [])):
            return None
        view_index = document["images"][image_index].get("bufferView")
        view = document.get("bufferViews", [])[view_index]
        start, count = view.get("byteOffset", 0), view["byteLength"]
        if view.get("buffer", 0) != 0 or start < 0 or count <= 0 or start + count > len(binary):
            return None
        return binary[start : start + count]
    except (struct.error, UnicodeDecodeError, json.JSONDecodeError, AttributeError, TypeError, KeyError,
            IndexError):
        return None


def drawn_tile(key: str, label: str) -> Image.Image:
    """A tile for an avatar without a portrait: a colour of its own and the first letters of its name."""
    hue = int(key[:6], 16) / 0xFFFFFF
    colour = tuple(round(c * 255) for c in colorsys.hsv_to_rgb(hue, 0.45, 0.75))
    tile = Image.new("RGB", (THUMB_PIXELS[0], THUMB_PIXELS[0]), colour)
    ImageDraw.Draw(tile).ellipse((64, 40, 192, 168), fill=(240, 244, 250))
    draw_text(tile, (72, 190), (label or "?")[:6], 5)
    return tile


def small_image(picture: Image.Image) -> tuple[bytes, str]:
    """The picture at most 256 pixels wide (128 if need be), as PNG or JPEG under `THUMB_MAX_BYTES`."""
    encoded = b""
    for pixels in THUMB_PIXELS:
        small = picture.convert("RGB")
        small.thumbnail((pixels, pixels))
        for mime, options in (("image/png", {"format": "PNG", "optimize": True}),
                              ("image/jpeg", {"format": "JPEG", "quality": 80})):
            out = io.BytesIO()
            small.save(out, **options)
            encoded = out.getvalue()
            if len(encoded) <= THUMB_MAX_BYTES:
                return encoded, mime
    return encoded, "image/jpeg"


def thumbnail_for(key: str, data: bytes, label: str) -> tuple[bytes, str]:
    portrait = embedded_portrait(data)
    if portrait is not None and image_mime(portrait):
        try:
            picture = Image.open(io.BytesIO(portrait))
            if picture.width * picture.height <= MAX_SOURCE_IMAGE_PIXELS:
                picture.load()
                return small_image(picture)
        except (OSError, ValueError, Image.DecompressionBombError):
            pass
    return small_image(drawn_tile(key, label))


class AvatarPool:
    def __init__(self, folders: list[Path] | tuple[Path, ...] = ()):
        self.folders = list(folders)
        self.entries: dict[str, PoolEntry] = {}
        self.load_folders()

    def load_folders(self) -> None:
        self.entries.clear()
        for folder in self.folders:
            for path in sorted(folder.glob("*.vrm")):
                if path.is_file() and path.stat().st_size <= MAX_AVATAR_BYTES:
                    self.add(path.read_bytes(), "folder:" + path.name, path.stem)

    @property
    def bytes_held(self) -> int:
        return sum(len(entry.data) for entry in self.entries.values())

    def add(self, data: bytes, source: str, label: str = "") -> PoolEntry:
        """The entry for these bytes, new or already there; raises UploadRefused when the pool is full or the bytes
        are no VRM file."""
        key = pool_key(data)
        if key in self.entries:
            return self.entries[key]
        if not data.startswith(GLB_MAGIC) or len(data) < MIN_VRM_BYTES:
            raise UploadRefused("not a VRM file")
        if len(self.entries) >= MAX_POOL_ENTRIES or self.bytes_held + len(data) > MAX_POOL_BYTES:
            raise UploadRefused("the pool is full")
        thumb, mime = thumbnail_for(key, data, label)
        entry = self.entries[key] = PoolEntry(key, data, source, thumb, mime)
        return entry

    def get(self, key: str) -> PoolEntry | None:
        return self.entries.get(key.lower()) if isinstance(key, str) else None

    def keys(self) -> list[str]:
        return list(self.entries)

    def listing(self, budget: int) -> tuple[list[dict], list[PoolEntry]]:
        """The pool list with as many inline thumbnails as fit `budget` bytes of JSON, and the entries whose
        thumbnails must follow in kind-10 packets."""
        entries = list(self.entries.values())
        items = [entry.listed(False) for entry in entries]
        used = len(json.dumps(items, separators=(",", ":"), ensure_ascii=False))
        later = []
        for index, entry in enumerate(entries):
            if not entry.thumb:
                continue
            inline = entry.listed(True)
            extra = len(entry.thumb_b64) + len(entry.thumb_mime)
            if used + extra <= budget:
                items[index] = inline
                used += extra
            else:
                later.append(entry)
        return items, later

    def to_json(self) -> list[dict]:
        return [entry.to_json() for entry in self.entries.values()]


# On the wire

KIND_AVATAR_LIST = 5
KIND_AVATAR_FETCH = 6
KIND_AVATAR_CHUNK = 7
KIND_AVATAR_ERROR = 8
KIND_AVATAR_THUMBNAIL = 10
KIND_AVATAR_UPLOAD = 25
KIND_AVATAR_UPLOAD_THUMB = 26
KIND_AVATAR_UPLOAD_ACK = 27
# As a world's: a chunk header names a pool key of at most `MAX_KEY_LENGTH` characters and stays far below 1 KiB.
AVATAR_CHUNK_BYTES = 63 * 1024
# The pool list is one packet; what does not fit beside the list's own records follows as thumbnail packets.
LIST_THUMB_BUDGET = 60_000


def error_packet(name: str, error: str) -> bytes:
    return frames.packet(KIND_AVATAR_ERROR, frames.compact_json({"file_name": name[:MAX_KEY_LENGTH], "error": error}))


def fetch_packets(name: str, entry: PoolEntry | None):
    """What answers a fetch of `name`: the file in chunks under the name it was asked by, or an error."""
    if entry is None or len(name) > MAX_KEY_LENGTH:
        yield error_packet(name, "unknown avatar")
        return
    data = entry.data
    total = max(1, -(-len(data) // AVATAR_CHUNK_BYTES))
    for seq in range(total):
        header = {"file_name": name, "seq": seq, "total": total, "size": len(data), "eof": seq == total - 1}
        yield frames.chunk(KIND_AVATAR_CHUNK, header, data[seq * AVATAR_CHUNK_BYTES : (seq + 1) * AVATAR_CHUNK_BYTES])


def list_packets(avatar_pool: "AvatarPool") -> list[bytes]:
    """The pool list (a bare JSON array) and a thumbnail packet for each thumbnail that did not fit inside it."""
    items, later = avatar_pool.listing(LIST_THUMB_BUDGET)
    packets = [frames.packet(KIND_AVATAR_LIST, frames.compact_json(items))]
    packets += [thumb_packet(entry) for entry in later]
    return packets


def thumb_packet(entry: PoolEntry) -> bytes:
    return frames.packet(KIND_AVATAR_THUMBNAIL, frames.compact_json(entry.thumb_message()))


def uploaded_thumbnail(raw: bytes) -> tuple[bytes, str]:
    """A client's thumbnail, decoded and made small again here, so that only a picture we drew ourselves goes on
    to the others; raises UploadRefused for anything that is no PNG or JPEG picture of a sensible size."""
    if not 0 < len(raw) <= MAX_UPLOAD_THUMB_BYTES or image_mime(raw) is None:
        raise UploadRefused("a thumbnail that is no PNG or JPEG picture")
    try:
        picture = Image.open(io.BytesIO(raw))
        if picture.width * picture.height > MAX_SOURCE_IMAGE_PIXELS:
            raise UploadRefused("a thumbnail too large to draw")
        picture.load()
    except (OSError, ValueError, Image.DecompressionBombError, SyntaxError) as error:
        raise UploadRefused(f"a thumbnail that does not decode: {error}") from None
    return small_image(picture)


class Uploads:
    """The avatars one client is uploading, and thumbnails that came for them before their last chunk.

    An upload that is refused is forgotten, and so are its later chunks, until the client starts it again from its
    first chunk: one refusal is said once, not once a chunk."""

    def __init__(self) -> None:
        self.open: dict[str, Upload] = {}
        self.thumbs: dict[str, tuple[bytes, str]] = {}
        self._refused: set[str] = set()

    def take(self, data: bytes) -> tuple[str, bytes | None]:
        """One kind-25 chunk: the pool key it names and, once the upload is whole, its bytes, checked against that
        key. Raises UploadRefused when anything is wrong with the upload, and UploadIgnored for the rest of it."""
        parsed = frames.read_chunk(data)
        if parsed is None:
            raise UploadRefused("an upload chunk cut short")
        header = upload_header(parsed[1])
        name = header["file_name"].lower()
        if name in self._refused:
            if header["seq"] != 0:
                raise UploadIgnored()
            self._refused.discard(name)
        try:
            whole = self._add(name, header, parsed[2])
        except UploadRefused as error:
            self.open.pop(name, None)
            self.thumbs.pop(name, None)
            if len(self._refused) < MAX_REFUSED_REMEMBERED:
                self._refused.add(name)
            raise UploadRefused(str(error), name) from None
        return name, whole

    def _add(self, name: str, header: dict, raw: bytes) -> bytes | None:
        upload = self.open.get(name)
        if upload is None:
            if not is_pool_key(name):
                raise UploadRefused("an upload not named by its hash")
            if len(self.open) >= MAX_UPLOADS_IN_FLIGHT:
                raise UploadRefused("too many uploads at once")
            upload = self.open[name] = open_upload(header)
        whole = upload.add(header, raw)
        if whole is None:
            return None
        del self.open[name]
        if pool_key(whole) != name:
            raise UploadRefused("the bytes do not have the hash the upload is named by")
        return whole
