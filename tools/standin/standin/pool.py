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

from .desktop import draw_text

MAX_AVATAR_BYTES = 100 * 1024 * 1024
# Clients send 14,336 bytes a chunk; twice as many chunks as that needs leaves room for other writers.
MAX_UPLOAD_CHUNKS = 2 * (MAX_AVATAR_BYTES // 14_336 + 1)
MAX_UPLOADS_IN_FLIGHT = 2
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
    pass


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
